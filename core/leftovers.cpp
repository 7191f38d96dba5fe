// Finding and removing the temporary files that runs ended by kill -9 left behind.
#include "core/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRandomLength = 6;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool StartsWithAnyCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsTemporaryName(std::string_view name, const TemporaryPattern& pattern) {
  if (name.size() != pattern.prefix.size() + kRandomLength + pattern.suffix.size()) return false;
  if (!StartsWithAnyCase(name, pattern.prefix)) return false;
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    if (!IsLetterOrDigit(name[pattern.prefix.size() + i])) return false;
  }
  return name.substr(pattern.prefix.size() + kRandomLength) == pattern.suffix;
}

int RemoveLeftovers(const std::string& dir, const std::vector<TemporaryPattern>& patterns,
                    const timespec& now) {
  const std::string folderPath = dir.empty() ? "." : dir;
  DIR* folder = opendir(folderPath.c_str());
  if (folder == nullptr) return 0;
  const int dirFd = dirfd(folder);
  int removed = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    bool matches = false;
    for (const TemporaryPattern& pattern : patterns)
      matches = matches || IsTemporaryName(name, pattern);
    if (!matches) continue;
    // lstat, as callers take now from fstat: a clock that a test or a tool fakes for the
    // stat calls (faketime does) then shifts both alike.
    struct stat info {};
    if (lstat((folderPath + "/" + entry->d_name).c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    if (now.tv_sec - info.st_mtim.tv_sec <= kLeftoverAgeSeconds) continue;
    if (unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(folder);
  return removed;
}
