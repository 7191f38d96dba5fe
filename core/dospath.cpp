// DOS-style names resolved on a POSIX file system.
#include "core/dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// Turns a DOS-style name into a POSIX path by splitting it at either separator and walking the
// components from the left, scanning a folder for another spelling only when the exact one is not
// there. FileExists and FindFiles resolve the folder first and then compare its entries through
// WildcardMatch, while WithFolderSeparator resolves a name only to learn whether it is a folder.
// Case is ignored for the letters A to Z alone; other bytes must be equal. Nothing is kept between
// calls, so each answer depends on the disk at that moment.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir == "/") return "/" + std::string(name);
  return dir + "/" + std::string(name);
}

// The entry of dir whose name equals name without regard to case; empty when none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  // An empty dir means that no component of a relative name has been taken yet, so the current
  // directory is searched.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string match;
  while (dirent* entry = readdir(d)) {
    // The first match in readdir's order wins, so among entries that differ only in case the
    // choice is up to the file system.
    if (SameIgnoringCase(entry->d_name, name)) {
      match = entry->d_name;
      break;
    }
  }
  closedir(d);
  return match;
}

struct SplitName {
  bool absolute = false;
  bool trailingSeparator = false;
  std::vector<std::string> parts;
};

bool StartsWithDrive(std::string_view dosName) {
  return dosName.size() >= 2 && dosName[1] == ':' &&
         ((dosName[0] >= 'A' && dosName[0] <= 'Z') || (dosName[0] >= 'a' && dosName[0] <= 'z'));
}

bool EndsWithSeparator(std::string_view dosName) {
  return !dosName.empty() && (dosName.back() == '\\' || dosName.back() == '/');
}

SplitName Split(std::string_view dosName) {
  SplitName split;
  if (StartsWithDrive(dosName)) {
    // The prefix goes before the separators are looked at, so "C:fd" and "C:\fd" both become
    // "/fd".
    dosName.remove_prefix(2);
    split.absolute = true;  // a drive's path is taken from the root
  }
  if (!dosName.empty() && (dosName[0] == '\\' || dosName[0] == '/')) split.absolute = true;
  split.trailingSeparator = EndsWithSeparator(dosName);
  std::string part;
  for (char c : dosName) {
    if (c == '\\' || c == '/') {
      // Empty parts are dropped, so doubled or leading separators add no component.
      if (!part.empty()) split.parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) split.parts.push_back(part);
  return split;
}

std::string ResolveParts(const SplitName& split, std::size_t count) {
  std::string path = split.absolute ? "/" : "";
  bool resolving = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = split.parts[i];
    std::string next = Join(path, part);
    if (resolving && part != "." && part != ".." && !Exists(next)) {
      const std::string match = FindIgnoringCase(path, part);
      if (match.empty()) {
        // Once a component is missing, the rest are appended as typed without further lookups.
        resolving = false;
      } else {
        next = Join(path, match);
      }
    }
    path = next;
  }
  return path;
}

}  // namespace

std::string ResolvePath(std::string_view dosName) {
  const SplitName split = Split(dosName);
  std::string path = ResolveParts(split, split.parts.size());
  if (split.trailingSeparator && !path.empty() && path.back() != '/') path += '/';
  if (path.empty() && !split.absolute && split.trailingSeparator) path = "./";
  return path;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string WithFolderSeparator(std::string_view text, std::size_t width) {
  std::string result(text);
  // The separator needs one character of room: "fd" stays as it is at width 2 and becomes "fd/" at
  // width 3.
  if (text.empty() || EndsWithSeparator(text) || text.size() >= width) return result;
  struct stat info {};
  const std::string path = ResolvePath(text);
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return result;
  // The style comes from the text as typed, since the resolved path has lost its backslashes and
  // drive.
  const bool dosStyle = text.find('\\') != std::string_view::npos || StartsWithDrive(text);
  result.push_back(dosStyle ? '\\' : '/');
  return result;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative glob with backtracking on the last "*".
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A "*" in the pattern is always a wildcard, also against a "*" in the name.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // The last "*" takes one more character and the pattern after it is tried again. For "*a"
      // against "*ba", "a" fails on "*" and on "b", then matches the final "a" with both texts
      // used up.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // "*.*" and "NAME.*" also take a name without an extension, as on DOS.
  if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
  return p == pattern.size();
}

bool FileExists(std::string_view dosName) {
  const SplitName split = Split(dosName);
  // A name without components is either the root, as for "\" or "C:", or an empty text, which
  // names nothing.
  if (split.parts.empty()) return split.absolute;
  const std::string& last = split.parts.back();
  if (!HasWildcard(last)) return Exists(ResolvePath(dosName));
  // Only the last component is a pattern; a "*" in an earlier one is looked up as a plain
  // character.
  std::string dir = ResolveParts(split, split.parts.size() - 1);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    // These two are in every folder and would make "*" succeed in an empty one.
    if (name == "." || name == "..") continue;
    if (WildcardMatch(last, name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

bool FindFiles(std::string_view dosDir, std::string_view pattern, std::vector<FoundFile>* found,
               int* dosError) {
  found->clear();
  *dosError = 0;
  std::string dir = ResolvePath(dosDir);
  if (dir.empty()) dir = ".";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    *dosError = 3;
    return false;
  }
  while (dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (!WildcardMatch(pattern, name)) continue;
    FoundFile file;
    file.name = std::string(name);
    // Join adds its own slash, so a trailing one is cut first: "fd/" gives "fd/17.MSG". The root
    // stays whole because Join handles it.
    file.path =
        Join(dir.back() == '/' && dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir, name);
    struct stat info {};
    // stat follows links, so a link to an ordinary file is listed; "." and ".." drop out here as
    // directories.
    if (stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found->push_back(file);
  }
  closedir(d);
  return true;
}
