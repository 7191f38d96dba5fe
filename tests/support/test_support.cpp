// The shared test fixture and helpers: headless screen, fixed clock, recorded waits and
// sounds, the exit seam throwing ProcessExit, and temporary current directories.
#include "tests/support/test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/files.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "costtable/cost_table.h"
#include "multiline/multiline_config.h"
#include "netmail/message_writer.h"
#include "printer/printer.h"
#include "run/handovers.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/headless.h"

namespace {

HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(CurrentBackend()); }

std::string CurrentDirectory() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

}  // namespace

void ResetProcessStateForTest() {
  SetBackend(nullptr);
  ResetScreenForTest();
  SetClockForTest({});
  SetDelayForTest({});
  SetExitForTest({});
  SetPrinterCommandForTest({});
  SetOpenSharedForTest({});
  SetWriteForTest(nullptr);
  SetFchmodForTest(nullptr);
  SetUnnamedFilesForTest(true);
  SetLinkForTest(nullptr);
  ResetHandovers();
  ForgetCostTableIndex();
  ResetMessageWriter();
  ResetRunState();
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

TempDir::TempDir() : previous_(CurrentDirectory()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dialfee-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path_;
}

TempDir::~TempDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  const std::filesystem::path file = std::filesystem::path(path_) / name;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& name) const {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path_) / name, error);
}

void ScreenTest::SetUp() {
  ResetProcessStateForTest();
  auto headless = std::make_unique<HeadlessBackend>();
  headless->OnSound([this](int hz, int ms) { sounds.emplace_back(hz, ms); });
  SetBackend(std::move(headless));
  ResetScreenForTest();
  SetClock(1998, 3, 5);
  SetClockForTest([this] { return clock; });
  SetDelayForTest([this](int ms) { delays.push_back(ms); });
  SetExitForTest([](int status) { throw ProcessExit{status}; });
  dir = std::make_unique<TempDir>();
}

void ScreenTest::TearDown() {
  dir.reset();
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
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

std::size_t ScreenTest::KeysLeft() const {
  const HeadlessBackend* headless = Headless();
  return QueuedKeyCount() + (headless != nullptr ? headless->KeysLeft() : 0);
}

std::string ScreenTest::Row(int y) const { return ScreenText(1, y, kScreenColumns); }
std::string ScreenTest::Text(int x, int y, int length) const { return ScreenText(x, y, length); }
int ScreenTest::Fore(int x, int y) const { return CellAt(x, y).fore; }
int ScreenTest::Back(int x, int y) const { return CellAt(x, y).back; }
bool ScreenTest::Blink(int x, int y) const { return CellAt(x, y).blink; }

void ScreenTest::SetClock(int year, int month, int day, int hour, int minute, int second) {
  clock = ClockReading{year, month, day, hour, minute, second, 0};
}
