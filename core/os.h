// The program's door to the operating system: the few calls whose outcome a test must choose
// (a read or write that fails, a file system without unnamed files, a fixed clock, waits that
// are only counted, an exit that can be caught, another print command), each behind an
// interface of its concern. main of each program hands the real ones in (SetOs); the tests,
// the e2e support and the fuzz targets hand in the fakes of tests/fakes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock_reading.h"

/// The files: the calls of the readers and writers that tests make fail or refuse.
class OsFiles {
 public:
  virtual ~OsFiles() = default;
  /// read(2): the block readers' one call for data.
  virtual ssize_t Read(int fd, void* data, std::size_t size) = 0;
  /// pread(2): a part of the history read at its offset by a thread of the pass in parts.
  virtual ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset) = 0;
  /// write(2): every write of a new or appended file.
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  /// fchmod(2): the mode given to a replacement.
  virtual int SetMode(int fd, mode_t mode) = 0;
  /// link(2): a named netmail message put into its place.
  virtual int Link(const char* from, const char* to) = 0;
  /// rename(2): LINEJOIN's combined files put into their place.
  virtual int Rename(const char* from, const char* to) = 0;
  /// Whether a file may be made unnamed (O_TMPFILE) and named when complete; false stands
  /// for a file system that has no such files.
  virtual bool UnnamedFiles() = 0;
  /// The open of a file read while its writer may hold it (the mailer's log): a descriptor
  /// opened for reading that never waits, or -1 with errno set.
  virtual int OpenShared(const std::string& path) = 0;
};

/// Time: the clock, the coarse clock and waits.
class OsTime {
 public:
  virtual ~OsTime() = default;
  /// Local date and time now.
  virtual ClockReading Now() = 0;
  /// Nanoseconds of a monotonic clock that is cheap to read and coarse (a few milliseconds).
  virtual std::int64_t CoarseNanoseconds() = 0;
  /// Waits ms milliseconds.
  virtual void Delay(int ms) = 0;
};

/// The process: its end and the program it prints through.
class OsProcess {
 public:
  virtual ~OsProcess() = default;
  /// Ends the process with status; if it returns (a fake), the process ends anyway.
  virtual void Exit(int status) = 0;
  /// The print command and its arguments, run without a shell ({"lp"}).
  virtual std::vector<std::string> PrintCommand() = 0;
};

/// The three interfaces the program uses; none is null.
struct OsDoor {
  OsFiles* files;
  OsTime* time;
  OsProcess* process;
};

/// The real operating system.
OsDoor RealOs();
/// The door every call goes through from now on (the real one until a program sets it).
void SetOs(const OsDoor& door);
/// The door set last.
const OsDoor& Os();
