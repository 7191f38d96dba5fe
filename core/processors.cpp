// The processors a run may use.
#include "core/processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

/// A small file of the kernel's (/proc, /sys), or empty when it cannot be read.
std::string KernelText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0 || text.size() > 65536) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool ParseCount(std::string_view text, std::int64_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc{} && end == text.data() + text.size() && *value > 0;
}

/// Processors in the calling thread's affinity mask; 0 when it cannot be read.
int AffinityProcessors() {
  for (int size = 1024; size <= (1 << 20); size *= 4) {
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    std::unique_ptr<cpu_set_t, decltype(&::free)> set(CPU_ALLOC(size), &::free);
    if (!set) return 0;
    if (sched_getaffinity(0, bytes, set.get()) == 0) return CPU_COUNT_S(bytes, set.get());
    if (errno != EINVAL) return 0;  // EINVAL: the kernel's mask is larger than this one
  }
  return 0;
}

}  // namespace

int ProcessorsOfCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::int64_t quota = 0, period = 0;
  if (!ParseCount(text.substr(0, blank), &quota) || !ParseCount(text.substr(blank + 1), &period)) {
    return 0;  // "max", or not a limit
  }
  const std::int64_t processors = (quota + period - 1) / period;
  return processors > (1 << 20) ? (1 << 20) : static_cast<int>(processors);
}

int CgroupProcessorLimit(const std::string& root, std::string_view procSelfCgroup) {
  // The unified hierarchy's line is "0::/path".
  std::string_view path;
  bool found = false;
  while (!procSelfCgroup.empty()) {
    const std::size_t end = procSelfCgroup.find('\n');
    const std::string_view line = procSelfCgroup.substr(0, end);
    if (line.starts_with("0::/")) {
      path = line.substr(3);
      found = true;
      break;
    }
    if (end == std::string_view::npos) break;
    procSelfCgroup.remove_prefix(end + 1);
  }
  if (!found || path.find("/..") != std::string_view::npos) return 0;
  int limit = 0;
  for (;;) {
    const int here = ProcessorsOfCpuMax(KernelText(root + std::string(path) + "/cpu.max"));
    if (here > 0 && (limit == 0 || here < limit)) limit = here;
    if (path.empty() || path == "/") break;
    path = path.substr(0, path.rfind('/'));
  }
  return limit;
}

int UsableProcessors() {
  // The cgroup and its limit are the process's for its whole run; read them once.
  static const int cgroupLimit =
      CgroupProcessorLimit("/sys/fs/cgroup", KernelText("/proc/self/cgroup"));
  int processors = AffinityProcessors();
  if (processors <= 0) processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (cgroupLimit > 0 && cgroupLimit < processors) processors = cgroupLimit;
  return processors < 1 ? 1 : processors;
}
