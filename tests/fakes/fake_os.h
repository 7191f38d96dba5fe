// The fakes of the door to the operating system (core/os.h), shared by the unit tests, the e2e
// support and the fuzz targets. Each call does what the test put in its place, or else what
// the real operating system does; the exit throws ProcessExit unless told otherwise.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/os.h"

/// Thrown by the fake exit instead of ending the process.
struct ProcessExit {
  int status;
};

class FakeFiles final : public OsFiles {
 public:
  std::function<ssize_t(int fd, void* data, std::size_t size)> read;
  /// Called from the threads of a pass in parts, several at once.
  std::function<ssize_t(int fd, void* data, std::size_t size, off_t offset)> readAt;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd, mode_t mode)> setMode;
  std::function<int(const char* from, const char* to)> link;
  std::function<int(const char* from, const char* to)> rename;
  bool unnamedFiles = true;  ///< false: a file system without unnamed files
  std::function<int(const std::string& path)> openShared;

  ssize_t Read(int fd, void* data, std::size_t size) override;
  ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  int SetMode(int fd, mode_t mode) override;
  int Link(const char* from, const char* to) override;
  int Rename(const char* from, const char* to) override;
  bool UnnamedFiles() override;
  int OpenShared(const std::string& path) override;
};

class FakeTime final : public OsTime {
 public:
  std::function<ClockReading()> clock;        ///< empty: the system clock
  std::function<std::int64_t()> coarseClock;  ///< empty: the system's coarse clock
  std::function<void(int ms)> delay;          ///< empty: real waits

  ClockReading Now() override;
  std::int64_t CoarseNanoseconds() override;
  void Delay(int ms) override;
};

class FakeProcess final : public OsProcess {
 public:
  std::function<void(int status)> exit;   ///< empty: throws ProcessExit{status}
  std::vector<std::string> printCommand;  ///< empty: the real one

  void Exit(int status) override;
  std::vector<std::string> PrintCommand() override;
};

/// One fake of each, and the door to them.
struct FakeOs {
  FakeFiles files;
  FakeTime time;
  FakeProcess process;

  OsDoor Door() { return OsDoor{&files, &time, &process}; }
};
