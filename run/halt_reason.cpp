// Telling from the file system why a file or folder could not be used.
#include "run/halt_reason.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/dospath.h"
#include "core/process.h"
#include "core/program_messages.h"

namespace {

// Works out a readable reason for a failed file or folder by examining the file system afresh; the
// error of the failed attempt is not passed in. Names are first made absolute, then WhyNot checks
// existence, kind and access in that order, and the first mismatch gives the reason.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Expects no trailing slash: "/a/b" gives "/a", but "/a/b/" would give "/a/b" itself.
std::string ParentOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "/" : parent;
}

std::string WhyNot(const std::string& path, bool wantFolder) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == EACCES) return "permission denied";
    if (error == ENOTDIR) return "a part of the path is not a folder";
    if (error != ENOENT) return std::generic_category().message(error);
    const std::string missing = wantFolder ? "no such folder" : "no such file";
    const std::string parent = ParentOf(path);
    // With "/a/b" absent, "/a/b/c.txt" gives "no such file; no folder /a/b".
    return IsFolder(parent) ? missing : missing + "; no folder " + parent;
  }
  if (wantFolder) {
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    // Creating an entry in a folder takes both write and search permission.
    if (access(path.c_str(), W_OK | X_OK) != 0) return "permission denied";
    return "could not be written";
  }
  if (S_ISDIR(info.st_mode)) return "is a folder";
  if (access(path.c_str(), R_OK) != 0) return "permission denied";
  return "could not be opened";
}

}  // namespace

std::string ShownPath(std::string_view dosName) { return AbsolutePath(ResolvePath(dosName)); }

std::string FileProblem(std::string_view dosName) {
  if (dosName.empty()) return "no file name is set";
  std::string path = ShownPath(dosName);
  // A folder's trailing separator survives normalising; a file name never has one.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + ": " + WhyNot(path, false);
}

std::string FolderProblem(std::string_view dosName) {
  std::string path = ShownPath(dosName);
  if (path.back() != '/') path += '/';
  // The message shows the trailing slash, while the checks use the path without it so that
  // ParentOf finds the real parent.
  std::string bare = path;
  if (bare.size() > 1) bare.pop_back();
  return path + ": " + WhyNot(bare, true);
}

void SayWhyHalted(std::string_view dosName) {
  AddClosingMessage(ProgramMessage(FileProblem(dosName)));
}
