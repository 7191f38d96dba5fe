// The real operating system behind the door, and the door itself.
#include "core/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class RealFiles final : public OsFiles {
 public:
  ssize_t Read(int fd, void* data, std::size_t size) override { return ::read(fd, data, size); }
  ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset) override {
    return ::pread(fd, data, size, offset);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  int SetMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Link(const char* from, const char* to) override { return ::link(from, to); }
  int Rename(const char* from, const char* to) override { return std::rename(from, to); }
  bool UnnamedFiles() override { return true; }
  int OpenShared(const std::string& path) override {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
};

class RealTime final : public OsTime {
 public:
  ClockReading Now() override {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    reading.hundredths = static_cast<int>(now.tv_usec / 10000);
    return reading;
  }
  // A read costs nanoseconds and no system call.
  std::int64_t CoarseNanoseconds() override {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  void Delay(int ms) override {
    if (ms <= 0) return;
    struct timespec wait {};
    wait.tv_sec = ms / 1000;
    wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0) {
    }
  }
};

class RealProcess final : public OsProcess {
 public:
  void Exit(int status) override { std::exit(status); }
  std::vector<std::string> PrintCommand() override { return {"lp"}; }
};

}  // namespace

OsDoor RealOs() {
  // Never destroyed: a thread still reading when the program ends (reading ahead, counting
  // a part of the log, pricing a part of the history) calls them while exit runs the
  // destructors of static objects.
  static RealFiles* const files = new RealFiles;
  static RealTime* const time = new RealTime;
  static RealProcess* const process = new RealProcess;
  return OsDoor{files, time, process};
}

namespace {

OsDoor& Door() {
  static OsDoor door = RealOs();
  return door;
}

}  // namespace

void SetOs(const OsDoor& door) { Door() = door; }

const OsDoor& Os() { return Door(); }
