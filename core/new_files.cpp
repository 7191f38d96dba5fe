// Unnamed temporary files, atomic replacement and whole creation of files, and the write loop.
#include "core/new_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/file_errors.h"
#include "core/files.h"
#include "core/leftovers.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"

namespace {

const TemporaryFileSlot kReplacementTemporary = TakeTemporaryFileSlot();  // a named replacement

std::vector<std::string>& OwnFileNames() {
  static std::vector<std::string> names;
  return names;
}

/// Names tried for a finished unnamed replacement before giving up.
constexpr int kNameAttempts = 100;

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int WriteErrorCode(int err) {
  const int code = DosCodeOf(err, kWriteError);
  return code == kAccessDenied || code == kFileNotFound ? kWriteError : code;
}

// A run that writes into dir removes the leftovers of every file of ours there: the
// temporaries "." + name + "." + six letters or digits, older than the file fd just written;
// beside a link's target also those of the target's own name (path).
void RemoveOwnLeftovers(const std::string& dir, const std::string& path, int fd) {
  if (OwnFileNames().empty()) return;
  struct stat written {};
  if (fstat(fd, &written) != 0) return;
  std::vector<TemporaryPattern> patterns;
  const std::size_t slash = path.rfind('/');
  const std::string own = slash == std::string::npos ? path : path.substr(slash + 1);
  bool ownListed = false;
  for (const std::string& name : OwnFileNames()) {
    patterns.push_back({"." + name + ".", ""});
    ownListed = ownListed || name == own;
  }
  if (!ownListed && !own.empty()) patterns.push_back({"." + own + ".", ""});
  RemoveLeftovers(dir, patterns, written.st_mtim);
}

/// Links followed at most before FinalTarget gives up, as the kernel does.
constexpr int kLinksFollowed = 40;

}  // namespace

std::string TemporaryName(const std::string& prefix) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    state = (static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(ticks)) | 1;
  }
  std::string name = prefix;
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    name.push_back(kChars[state % 62]);
  }
  return name;
}

void SetOwnFileNames(std::vector<std::string> names) { OwnFileNames() = std::move(names); }

std::string FinalTarget(const std::string& path) {
  std::string at = path;
  for (int followed = 0; followed < kLinksFollowed; ++followed) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    at = target.front() == '/' ? target : BesideFile(at, target);
  }
  return path;
}

std::string WrittenPath(const std::string& path) {
  const std::string target = FinalTarget(path);
  struct stat info {};
  if (target != path && stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return path;
  return target;
}

std::string BesideFile(const std::string& path, const std::string& name) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string OtherNamesNotice(const std::string& path, nlink_t links) {
  if (links <= 1) return {};
  const nlink_t others = links - 1;
  return ProgramMessage(AbsolutePath(path) + " has " + std::to_string(others) + " other name" +
                        (others == 1 ? "" : "s") + " (hard links); " +
                        (others == 1 ? "it keeps" : "they keep") + " the old content");
}

int Fchmod(int fd, mode_t mode) { return Os().files->SetMode(fd, mode); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string TemporaryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
}

int NameUnnamedTemporary(int fd, const std::string& prefix, TemporaryFileSlot slot,
                         std::string* name) {
  for (int attempt = 0;; ++attempt) {
    std::string candidate = TemporaryName(prefix);
    NoteTemporaryFile(slot, candidate);
    const int err = NameUnnamedFile(fd, candidate);
    if (err == 0) {
      *name = std::move(candidate);
      return 0;
    }
    if (err != EEXIST || attempt == kNameAttempts) {
      ForgetTemporaryFile(slot);
      errno = err;
      return err;
    }
  }
}

int ReplaceFileAtomically(const std::string& named, std::string_view contents) {
  // A link stays: its final target is the file replaced.
  const std::string path = WrittenPath(named);
  const std::string dir = FolderOf(path);
  const std::string prefix = TemporaryPrefix(path);
  // Keep the mode of the file replaced; a new file, or one that replaces something other
  // than a file (a link to /dev/null), gets the usual mode under the umask.
  struct stat old {};
  const bool regular = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = regular ? old.st_mode & 07777 : NewFileMode();

  std::string temp;
  int fd = OpenUnnamedFile(dir, mode & 0777);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = prefix + "XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  // FAT and CIFS folders refuse modes; the contents matter more than the mode.
  if (code == 0) Fchmod(fd, mode);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  if (code == 0) RemoveOwnLeftovers(dir, path, fd);
  if (code == 0 && unnamed) {
    const int err = NameUnnamedTemporary(fd, prefix, kReplacementTemporary, &temp);
    if (err != 0) code = WriteErrorCode(err);
  }
  if (::close(fd) != 0 && code == 0) code = kWriteError;
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
    code = DosCodeOf(errno, kWriteError);
  }
  const int failure = errno;  // why it failed, for the caller's message
  if (code == 0 && regular && old.st_nlink > 1) {
    AddClosingMessage(OtherNamesNotice(named, old.st_nlink));
  }
  if (code != 0 && !temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

int CreateFileWhole(const std::string& named, std::string_view contents) {
  // A dangling link is followed: the file is made at its target.
  const std::string path = WrittenPath(named);
  const std::string dir = FolderOf(path);
  const mode_t mode = NewFileMode();
  std::string temp;
  int fd = OpenUnnamedFile(dir, mode);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = TemporaryPrefix(path) + "XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
    Fchmod(fd, mode);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  if (code == 0) RemoveOwnLeftovers(dir, path, fd);
  if (code == 0) {
    // The name is given only where no file has it; one that another program created
    // meanwhile stands.
    int err =
        unnamed ? NameUnnamedFile(fd, path) : (link(temp.c_str(), path.c_str()) == 0 ? 0 : errno);
    if (err != 0 && err != EEXIST && !unnamed) {
      // Where hard links are refused (FAT, network shares): the name is reserved with an
      // exclusive create and the file renamed over the empty reservation.
      const int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      err = reserved < 0 ? errno : 0;
      if (reserved >= 0) {
        ::close(reserved);
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
          err = errno;
          ::unlink(path.c_str());
        }
      }
    }
    if (err != 0 && err != EEXIST) code = WriteErrorCode(err);
  }
  const int failure = errno;  // why it failed, for the caller's message
  ::close(fd);                // flushed already: what is named is complete
  if (!temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = Os().files->Write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int OpenUnnamedFile(const std::string& dir, mode_t mode) {
#ifdef O_TMPFILE
  if (!Os().files->UnnamedFiles()) return -1;
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // The name is given through /proc; without it the file could never be named.
  struct stat info {};
  if (stat(ProcPath(fd).c_str(), &info) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)dir;
  (void)mode;
  return -1;
#endif
}

int NameUnnamedFile(int fd, const std::string& path) {
  if (linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}
