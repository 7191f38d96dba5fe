// The shared test fixture and helpers: headless screen, fixed clock, recorded waits and
// sounds, and the fake exit throwing ProcessExit.
#include "tests/support/test_support.h"

#include <iconv.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/line_ends.h"
#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "costtable/cost_table.h"
#include "costtable/cost_table_lock.h"
#include "multiline/multiline_config.h"
#include "netmail/message_writer.h"
#include "printer/printer.h"
#include "run/handovers.h"
#include "run/run_lock.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/headless.h"

namespace {

// Puts process-wide state under a test's control: operating system calls go through one shared set
// of replaceable fakes, the screen is headless, and an exit arrives as an exception. The fixture's
// SetUp resets that state, installs its recorders and enters a temporary folder; TearDown leaves
// the folder and resets again. Standalone helpers capture an exit status, confine code to one
// processor or a child process, convert text and record the descriptors being read.
HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(CurrentBackend()); }

}  // namespace

FakeOs& TestOs() {
  static FakeOs os;
  return os;
}

void ResetProcessStateForTest() {
  // Assigning over the static object drops a test's replacements while references from TestOs()
  // stay valid.
  TestOs() = FakeOs{};
  SetOs(TestOs().Door());
  SetBackend(nullptr);
  ResetScreenForTest();
  SetEndHook({});
  ForgetClosingMessagesForTest();
  ResetPrinter();
  SetOwnFileNames({});
  SetVectorCodeForTest(true);
  ResetHandovers();
  ResetCostTable();
  ResetMessageWriter();
  ResetRunState();
  ForgetRunLockForTest();
  ForgetCostTableLockForTest();
  ResetMultilineConfig();
}

int ExitStatusOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

void OnOneProcessor(const std::function<void()>& f) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Stops at the lowest set bit: a mask of processors 2 and 5 leaves only 2 in one.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  f();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

int InChild(const std::function<int()>& body) {
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    // _exit skips exit handlers and static destructors, which belong to the parent. A body
    // returning 3 gives a wait status of 768 on Linux, so callers need WEXITSTATUS.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string IconvCp437ToUtf8(const std::string& text) {
  iconv_t convert = iconv_open("UTF-8", "CP437");
  if (convert == reinterpret_cast<iconv_t>(-1)) return "(no CP437 converter)";
  std::string in = text;
  std::string out(text.size() * 4, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  const std::size_t done = iconv(convert, &from, &left, &to, &room);
  iconv_close(convert);
  if (done == static_cast<std::size_t>(-1)) return "(not converted)";
  // room now holds the unused bytes: "abc" starts with 12, leaves 9, and is cut to 3.
  out.resize(out.size() - room);
  return out;
}

void ScreenTest::SetUp() {
  ResetProcessStateForTest();
  auto headless = std::make_unique<HeadlessBackend>();
  headless->OnSound([this](int hz, int ms) { sounds.emplace_back(hz, ms); });
  SetBackend(std::move(headless));
  ResetScreenForTest();
  SetClock(1998, 3, 5);
  // The member is read at each call, so a later SetClock takes effect without installing this
  // again.
  TestOs().time.clock = [this] { return clock; };
  TestOs().time.delay = [this](int ms) { delays.push_back(ms); };
  dir = std::make_unique<TempDir>();
}

void ScreenTest::TearDown() {
  dir.reset();
  // Also drops the callbacks that captured this fixture before it is destroyed.
  ResetProcessStateForTest();
}

void ScreenTest::Keys(std::string_view bytes) {
  if (HeadlessBackend* headless = Headless()) {
    headless->PushKeys(bytes);
  } else {
    ADD_FAILURE() << "Keys() needs the headless backend";
  }
}

std::string ScreenTest::Ext(int scanCode) {
  // The zero byte is built by count because a "\0" literal would convert to an empty string.
  // Ext(72) gives two bytes, zero and 'H'.
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

std::size_t ScreenTest::KeysLeft() const {
  const HeadlessBackend* headless = Headless();
  // Adds keys already queued on the screen side to those the backend still holds.
  return QueuedKeyCount() + (headless != nullptr ? headless->KeysLeft() : 0);
}

std::string ScreenTest::Row(int y) const { return ScreenText(1, y, kScreenColumns); }
std::string ScreenTest::Text(int x, int y, int length) const { return ScreenText(x, y, length); }
int ScreenTest::Fore(int x, int y) const { return CellAt(x, y).fore; }
int ScreenTest::Back(int x, int y) const { return CellAt(x, y).back; }
bool ScreenTest::Blink(int x, int y) const { return CellAt(x, y).blink; }

void ScreenTest::SetClock(int year, int month, int day, int hour, int minute, int second) {
  clock = ClockAt(year, month, day, hour, minute, second);
}

ReadDescriptors::ReadDescriptors() {
  TestOs().files.read = [this](int fd, void* data, std::size_t size) -> ssize_t {
    {
      // Reads may come from several threads. The lock ends before the real read, so parallel reads
      // do not wait for each other.
      std::lock_guard<std::mutex> held(lock_);
      descriptors_.insert(fd);
    }
    return ::read(fd, data, size);
  };
}

// A replacement that was set before this object is not brought back.
ReadDescriptors::~ReadDescriptors() { TestOs().files.read = nullptr; }

std::size_t ReadDescriptors::count() {
  std::lock_guard<std::mutex> held(lock_);
  // Counts distinct numbers, so a descriptor closed and reused counts once.
  return descriptors_.size();
}

void ReadDescriptors::clear() {
  std::lock_guard<std::mutex> held(lock_);
  descriptors_.clear();
}
