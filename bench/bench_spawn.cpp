// The benchmark's measuring hand: runs one program and reports its exit status, wall time and
// peak resident memory, or reads files into memory as the floor runs do. It is kept tiny and
// linked statically where it can be: a child's peak memory counts the memory of the process
// it was forked from, so that process must be smaller than anything it measures.
//
//   bench_spawn KEYS OUT ERR DIR PROGRAM [ARG...]
//       Runs PROGRAM in DIR with the bytes of the file KEYS ("-" for none) on a pipe as its
//       standard input and its output in the files OUT and ERR. Prints one line:
//       "status wall-nanoseconds peak-resident-KiB"; status is 128 + N after signal N.
//   bench_spawn --read FILE... [--write OUT BYTES [--sync]]
//       Reads every file through a 128 KiB buffer and prints the bytes read; with --write,
//       then writes BYTES bytes to the new file OUT in blocks of the same size (and fsyncs
//       it with --sync): the floor of a run that writes what it computed.
//   bench_spawn --cpus LIST ...
//       Either of the above with the child bound to the processors of LIST (as taskset -c
//       LIST does; numbers and ranges, "0,1" or "0-1").
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kReadBlock = 128 * 1024;
constexpr std::size_t kMaxKeys = 16384;  // well inside a pipe's buffer

char readBuffer[kReadBlock];
cpu_set_t childCpus;
bool bindChild = false;

/// The processors of a list such as "0,1" or "2-3,5"; false when it is not one.
bool ParseCpus(const char* text, cpu_set_t* set) {
  CPU_ZERO(set);
  const char* p = text;
  while (*p != 0) {
    char* end = nullptr;
    const long first = std::strtol(p, &end, 10);
    long last = first;
    if (end == p || first < 0 || first >= CPU_SETSIZE) return false;
    if (*end == '-') {
      p = end + 1;
      last = std::strtol(p, &end, 10);
      if (end == p || last < first || last >= CPU_SETSIZE) return false;
    }
    for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), set);
    if (*end == ',')
      ++end;
    else if (*end != 0)
      return false;
    p = end;
  }
  return CPU_COUNT(set) > 0;
}

int Fail(const char* what, const char* name) {
  std::fprintf(stderr, "bench_spawn: %s %s: %s\n", what, name, std::strerror(errno));
  return 2;
}

int ReadFiles(int count, char** names) {
  std::uint64_t total = 0;
  unsigned touched = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = open(names[i], O_RDONLY);
    if (fd < 0) return Fail("cannot open", names[i]);
    for (;;) {
      const ssize_t n = read(fd, readBuffer, sizeof readBuffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail("cannot read", names[i]);
      if (n == 0) break;
      touched += static_cast<unsigned char>(readBuffer[0]);
      total += static_cast<std::uint64_t>(n);
    }
    close(fd);
  }
  std::printf("%llu %u\n", static_cast<unsigned long long>(total), touched & 1);
  return 0;
}

int WriteFile(const char* name, const char* bytesText, bool sync) {
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(bytesText, &end, 10);
  if (end == bytesText || *end != 0) {
    errno = EINVAL;
    return Fail("bad byte count", bytesText);
  }
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Fail("cannot create", name);
  std::memset(readBuffer, 'x', sizeof readBuffer);
  for (unsigned long long left = bytes; left > 0;) {
    const std::size_t block = left < kReadBlock ? static_cast<std::size_t>(left) : kReadBlock;
    const ssize_t n = write(fd, readBuffer, block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot write", name);
    left -= static_cast<unsigned long long>(n);
  }
  if ((sync && fsync(fd) != 0) || close(fd) != 0) return Fail("cannot write", name);
  return 0;
}

/// --read FILE... [--write OUT BYTES [--sync]]
int ReadAndWrite(int count, char** args) {
  int files = 0;
  while (files < count && std::strcmp(args[files], "--write") != 0) ++files;
  const int status = ReadFiles(files, args);
  if (status != 0 || files == count) return status;
  if (count - files < 3 || count - files > 4 ||
      (count - files == 4 && std::strcmp(args[files + 3], "--sync") != 0)) {
    std::fprintf(stderr, "bench_spawn: --write needs OUT BYTES [--sync]\n");
    return 2;
  }
  return WriteFile(args[files + 1], args[files + 2], count - files == 4);
}

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

[[noreturn]] void RunChild(int input, const char* out, const char* err, const char* dir,
                           char** argv) {
  const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o < 0 || e < 0 || chdir(dir) != 0 || dup2(input, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
    _exit(126);
  }
  close(input);
  close(o);
  close(e);
  signal(SIGPIPE, SIG_DFL);
  if (bindChild && sched_setaffinity(0, sizeof childCpus, &childCpus) != 0) _exit(126);
  execv(argv[0], argv);
  _exit(127);
}

int Spawn(char** argv) {
  const char* keysName = argv[0];
  char keys[kMaxKeys];
  ssize_t keyCount = 0;
  if (std::strcmp(keysName, "-") != 0) {
    const int fd = open(keysName, O_RDONLY);
    if (fd < 0) return Fail("cannot open", keysName);
    keyCount = read(fd, keys, sizeof keys);
    close(fd);
    if (keyCount < 0) return Fail("cannot read", keysName);
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return Fail("cannot make", "a pipe");
  signal(SIGPIPE, SIG_IGN);  // a program that ends before reading its keys is no failure here
  const std::int64_t start = Now();
  const pid_t child = fork();
  if (child < 0) return Fail("cannot fork for", argv[4]);
  if (child == 0) {
    close(pipeEnds[1]);
    RunChild(pipeEnds[0], argv[1], argv[2], argv[3], argv + 4);
  }
  close(pipeEnds[0]);
  if (keyCount > 0 && write(pipeEnds[1], keys, static_cast<std::size_t>(keyCount)) != keyCount &&
      errno != EPIPE) {
    return Fail("cannot write keys for", argv[4]);
  }
  close(pipeEnds[1]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return Fail("cannot wait for", argv[4]);
  }
  const std::int64_t wall = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%d %lld %ld\n", code, static_cast<long long>(wall), usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--cpus") == 0) {
    if (!ParseCpus(argv[2], &childCpus)) {
      std::fprintf(stderr, "bench_spawn: '%s' is no list of processors\n", argv[2]);
      return 2;
    }
    bindChild = true;
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--read") == 0) return ReadAndWrite(argc - 2, argv + 2);
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: bench_spawn [--cpus LIST] KEYS OUT ERR DIR PROGRAM [ARG...]\n"
                 "       bench_spawn --read FILE... [--write OUT BYTES [--sync]]\n");
    return 2;
  }
  return Spawn(argv + 1);
}
