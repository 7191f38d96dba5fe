// The fakes: the test's function where one is given, the real call otherwise.
#include "tests/fakes/fake_os.h"

namespace {

// Sends each faked call either to the std::function member a test has set or through RealOs() to
// the system. The choice is made anew at each call, so a test may set or clear a member midway.
OsFiles& RealFiles() { return *RealOs().files; }
OsTime& RealTime() { return *RealOs().time; }
OsProcess& RealProcess() { return *RealOs().process; }

}  // namespace

ssize_t FakeFiles::Read(int fd, void* data, std::size_t size) {
  // Inside the class, read names the member, which hides the system call of the same name.
  return read ? read(fd, data, size) : RealFiles().Read(fd, data, size);
}
ssize_t FakeFiles::ReadAt(int fd, void* data, std::size_t size, off_t offset) {
  return readAt ? readAt(fd, data, size, offset) : RealFiles().ReadAt(fd, data, size, offset);
}
ssize_t FakeFiles::Write(int fd, const void* data, std::size_t size) {
  return write ? write(fd, data, size) : RealFiles().Write(fd, data, size);
}
int FakeFiles::SetMode(int fd, mode_t mode) {
  return setMode ? setMode(fd, mode) : RealFiles().SetMode(fd, mode);
}
int FakeFiles::Link(const char* from, const char* to) {
  return link ? link(from, to) : RealFiles().Link(from, to);
}
int FakeFiles::Rename(const char* from, const char* to) {
  return rename ? rename(from, to) : RealFiles().Rename(from, to);
}
// The flag can take the ability away but not grant it: true still gives false where the real files
// say false.
bool FakeFiles::UnnamedFiles() { return unnamedFiles && RealFiles().UnnamedFiles(); }
int FakeFiles::OpenShared(const std::string& path) {
  return openShared ? openShared(path) : RealFiles().OpenShared(path);
}

ClockReading FakeTime::Now() { return clock ? clock() : RealTime().Now(); }
std::int64_t FakeTime::CoarseNanoseconds() {
  return coarseClock ? coarseClock() : RealTime().CoarseNanoseconds();
}
void FakeTime::Delay(int ms) {
  if (delay) {
    delay(ms);
  } else {
    RealTime().Delay(ms);
  }
}

void FakeProcess::Exit(int status) {
  if (exit) {
    exit(status);
    // Without this return, a test function that comes back would run on into the throw.
    return;
  }
  throw ProcessExit{status};
}
std::vector<std::string> FakeProcess::PrintCommand() {
  // An empty list counts as not set, so a test cannot fake an empty command.
  return printCommand.empty() ? RealProcess().PrintCommand() : printCommand;
}
