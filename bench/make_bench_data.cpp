// Writes the benchmark's installation into a folder, for a look at the files or a run by hand:
//   make_bench_data [--records N] [--systems S] [--log-lines L] [--lines K] [--rate-rows R] DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_data.h"

int main(int argc, char** argv) {
  BenchDataOptions options;
  options.logLines = 0;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && (a == "--records" || a == "--systems" || a == "--log-lines" ||
                         a == "--lines" || a == "--rate-rows")) {
      const long long v = std::atoll(argv[++i]);
      if (a == "--records") options.records = v;
      if (a == "--systems") options.systems = static_cast<int>(v);
      if (a == "--log-lines") options.logLines = v;
      if (a == "--lines") options.lines = static_cast<int>(v);
      if (a == "--rate-rows") options.rateRows = static_cast<int>(v);
    } else if (dir.empty() && !a.starts_with("--")) {
      dir = a;
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr,
                 "usage: make_bench_data [--records N] [--systems S] [--log-lines L] "
                 "[--lines K] [--rate-rows R] DIR\n");
    return 2;
  }
  if (options.logLines == 0) options.logLines = 2 * options.records;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string error;
  if (!WriteBenchData(options, dir, &error)) {
    std::fprintf(stderr, "make_bench_data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
