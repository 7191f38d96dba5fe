// The fuzz targets' process: quiet, headless, in a temporary folder.
#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/clock.h"
#include "core/os.h"
#include "core/process.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "tests/fakes/fake_os.h"

namespace fuzz {
namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// Runs at normal exit only: the abort() in Check skips it, so a failed check leaves the folder in
// place.
void RemoveFolder() {
  // With an error code remove_all reports a failure instead of throwing, and an exception leaving
  // an exit handler would end the process.
  std::error_code ignored;
  if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace

void Prepare() {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "dialfee-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
      Check(false, "cannot make and enter a temporary folder");
    }
    Folder() = pattern;
    // Registered after Folder() has built its string: exit work runs in reverse order, so the
    // string is still alive when RemoveFolder reads it.
    std::atexit(RemoveFolder);
    // The exit throws ProcessExit; no waits; a fixed clock.
    static FakeOs os;
    os.time.delay = [](int) {};
    os.time.clock = [] { return ClockReading{1998, 3, 5, 12, 0, 0, 0}; };
    SetOs(os.Door());
  }
  // From here on it runs for every input. Files of earlier inputs stay in the folder, so a target
  // overwrites or unlinks its own.
  SetBackend(std::make_unique<HeadlessBackend>());
  ResetScreenForTest();
  ResetRunState();
  TakeClosingMessages();
}

int StatusOf(const std::function<void()>& f) {
  try {
    // Any other exception passes through to the caller.
    f();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error also shows in good().
  out.close();
  Check(out.good(), "cannot write the input file");
}

}  // namespace fuzz
