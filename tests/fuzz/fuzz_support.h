// What the fuzz targets share: a quiet, headless process in a folder of its own, process
// ends caught as values, and checks that stop the run with the input that broke them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Each target defines the libFuzzer entry; the corpus replay test calls it too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

/// Once per process: a temporary current folder (removed at exit), the headless screen
/// without keys, no waits, a fixed clock (5 March 1998 12:00), and process ends that return
/// here as values. Between inputs: the run state, screen and closing lines reset.
void Prepare();

/// Runs f; the status the program would have ended with, or -1 when f returned.
int StatusOf(const std::function<void()>& f);

/// A failed property: the message on standard error, then abort(), so that libFuzzer keeps
/// the input and the replay test fails.
void Check(bool ok, const char* what);

/// Writes bytes as the file name in the current folder.
void WriteFile(const std::string& name, std::string_view bytes);

/// The input as bytes.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
