// DOS-style names from the configuration files: resolving never fails, leaves no backslash,
// and is stable; a name that differs from an existing file's only in case and separators
// finds it; wildcard matching agrees with a plain recursive matcher.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dospath.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// "*" any run, "?" one character, case ignored; a pattern that ends in ".*" also takes a
/// name that has ended before it. A table of which pattern tail matches which name tail.
bool PlainMatch(std::string_view p, std::string_view n) {
  std::vector<std::vector<char>> tail(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  for (std::size_t i = p.size() + 1; i-- > 0;) {
    for (std::size_t j = n.size() + 1; j-- > 0;) {
      bool match = false;
      if (i == p.size()) {
        match = j == n.size();
      } else if (p[i] == '*') {
        match = tail[i + 1][j] || (j < n.size() && tail[i][j + 1]);
      } else if (j == n.size()) {
        match = p.substr(i) == ".*";
      } else {
        match = (p[i] == '?' || Lower(p[i]) == Lower(n[j])) && tail[i + 1][j + 1];
      }
      tail[i][j] = match;
    }
  }
  return tail[0][0] != 0;
}

void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  mkdir("Fd", 0755);
  mkdir("Fd/NetMail", 0755);
  fuzz::WriteFile("Fd/OutBound.His", "x");
  fuzz::WriteFile("Fd/NetMail/2.msg", "x");
  fuzz::WriteFile("DIALFEE.SET", "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  MakeTree();
  const std::string_view name = fuzz::Bytes(data, size);
  const std::string path = ResolvePath(name);
  fuzz::Check(path.find('\\') == std::string::npos, "a resolved path has no backslash");
  if (path.find(':') == std::string::npos) {
    fuzz::Check(ResolvePath(path) == path, "a resolved path resolves to itself");
  }
  FileExists(name);

  // The name upper-cased, with "\" for "/", names the same existing file.
  std::string dosName(name);
  for (char& c : dosName) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  struct stat info {};
  // Only below the folder of the run (elsewhere, as in /proc, entries come and go), and
  // without a NUL, which ends a name for the system as it did on DOS.
  const bool below = !name.empty() && name[0] != '/' && name[0] != '\\' &&
                     name.find_first_of(std::string_view(":*?\0", 4)) == std::string_view::npos &&
                     name.find("..") == std::string_view::npos;
  if (below && stat(path.c_str(), &info) == 0) {
    struct stat again {};
    fuzz::Check(stat(ResolvePath(dosName).c_str(), &again) == 0 && again.st_ino == info.st_ino,
                "case and separators do not matter");
  }

  // The first half as a pattern, the rest as a name.
  if (size <= 256) {
    const std::string_view pattern = name.substr(0, size / 2);
    const std::string_view text = name.substr(size / 2);
    fuzz::Check(WildcardMatch(pattern, text) == PlainMatch(pattern, text),
                "wildcards match as a plain matcher does");
  }
  return 0;
}
