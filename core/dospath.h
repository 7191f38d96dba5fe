// DOS-style names on a POSIX file system: "\" and "/" separate directories, a drive letter
// with its colon is dropped, each component matches without regard to case (an exact match
// first), "*" and "?" are wildcards for FileExists and FindFiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The POSIX path for a DOS-style name: components that exist are spelled as on disk, the
/// rest as given. "C:\FD\OUTBOUND.HIS" becomes "/fd/outbound.his" when that is on disk.
std::string ResolvePath(std::string_view dosName);
/// Any entry, a directory too; the last component may hold wildcards.
bool FileExists(std::string_view dosName);
/// Whether s holds a wildcard, "*" or "?".
bool HasWildcard(std::string_view s);
/// A folder typed without its trailing separator, with it: when text names a folder that
/// exists, does not end in "\" or "/", and is shorter than width, text followed by "\"
/// (when it holds a "\" or starts with a drive letter) or "/"; otherwise text as it is.
std::string WithFolderSeparator(std::string_view text, std::size_t width);

struct FoundFile {
  std::string name;  ///< name as on disk, without the directory
  std::string path;  ///< full POSIX path
};
/// Ordinary files of directory dosDir whose names match pattern without regard to case.
/// Returns false with *dosError 3 when the directory does not exist.
bool FindFiles(std::string_view dosDir, std::string_view pattern, std::vector<FoundFile>* found,
               int* dosError);
/// DOS-style wildcard match, case ignored: "*" any run, "?" one character; "*.MSG" also
/// matches a name without extension only if the pattern allows it.
bool WildcardMatch(std::string_view pattern, std::string_view name);
