// The stored message writer: header, control lines, numbering and publishing of N.msg files.
#include "netmail/message_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/dospath.h"
#include "core/files.h"
#include "core/leftovers.h"
#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"
#include "core/version.h"

namespace {

const TemporaryFileSlot kMessageTemporary = TakeTemporaryFileSlot();  // the message being written

/// The file beside the messages that keeps the last MSGID serial issued into the folder.
constexpr const char* kSerialFileName = ".dialfee-msgid";
/// A message under a name of its own (where the folder has no unnamed files): the prefix,
/// six letters or digits, the suffix; never a *.MSG name.
constexpr const char* kTemporaryPrefix = ".dialfee-";
constexpr const char* kTemporarySuffix = ".tmp";
/// A kept serial further ahead of the clock than this is taken for a clock set back and
/// ignored.
constexpr std::uint64_t kSerialLeadLimit = 86400;
/// Another run holds the serial file for a moment only; one that keeps it longer (a stopped
/// process) is not waited for beyond 5 s, so an unattended run never hangs on it.
constexpr int kSerialLockAttempts = 500;
constexpr int kSerialLockRetryMs = 10;

struct WriterState {
  std::uint32_t lastSerial = 0;
  int fd = -1;           ///< the temporary file of the open message
  std::string tempPath;  ///< its POSIX path; empty for a file without a name
  std::string dirPath;   ///< the resolved directory, ending in "/"
  int number = 0;        ///< the number chosen at the start
  bool failed = false;   ///< a write of the open message failed
};

WriterState& State() {
  static WriterState state;
  return state;
}

void DiscardOpenMessage() {
  WriterState& s = State();
  if (s.fd >= 0) close(s.fd);
  if (!s.tempPath.empty()) unlink(s.tempPath.c_str());
  ForgetTemporaryFile(kMessageTemporary);
  s.fd = -1;
  s.tempPath.clear();
  s.failed = false;
}

void PutWord(std::string* buffer, std::size_t offset, std::uint16_t value) {
  (*buffer)[offset] = static_cast<char>(value & 0xff);
  (*buffer)[offset + 1] = static_cast<char>(value >> 8);
}

// Copies at most size - 1 characters, so a NUL always follows within the field.
void PutText(std::string* buffer, std::size_t offset, std::size_t size, std::string_view text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  buffer->replace(offset, n, text.substr(0, n));
}

void AppendTwoDigits(std::string* out, int value) {
  out->push_back(static_cast<char>('0' + value / 10 % 10));
  out->push_back(static_cast<char>('0' + value % 10));
}

// The number of a message file name without its extension: a whole decimal number that fits
// signed 16 bits, else -1.
int NameNumber(std::string_view name) {
  bool negative = false;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
    negative = name[0] == '-';
    name.remove_prefix(1);
  }
  if (name.empty()) return -1;
  long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 32768) return -1;
  }
  if (negative) value = -value;
  if (value > 32767) return -1;
  return static_cast<int>(value);
}

// A control line: byte 1, the keyword, the value, a single carriage return.
void AppendControlLine(std::string* out, std::string_view keyword, std::string_view value) {
  out->push_back('\x01');
  out->append(keyword);
  out->append(value);
  out->push_back('\r');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when dir holds an entry named name without regard to case.
bool NameTaken(const std::string& dirPath, const std::string& name) {
  std::vector<FoundFile> found;
  int dosError = 0;
  if (!FindFiles(dirPath, name, &found, &dosError)) return false;
  return !found.empty();
}

// Where hard links are refused (FAT disks, many network shares): the name is reserved with
// an exclusive create, then the message is renamed over the empty reservation, so no other
// file is ever replaced. Returns 1 when published, 0 when the name is taken, -1 on failure.
int PublishByRename(const std::string& tempPath, const std::string& target) {
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  close(fd);
  if (rename(tempPath.c_str(), target.c_str()) == 0) return 1;
  unlink(target.c_str());
  return -1;
}

// Links the finished message into place under the first free number: the unnamed file
// through its descriptor, a named one by its path. *published is the name tried last.
bool Publish(const WriterState& s, std::string* published) {
  for (int n = s.number; n <= kHighestMessageNumber; ++n) {
    const std::string name = std::to_string(n) + ".msg";
    if (NameTaken(s.dirPath, name)) continue;
    const std::string target = s.dirPath + name;
    *published = target;
    if (s.tempPath.empty()) {
      const int err = NameUnnamedFile(s.fd, target);
      if (err == 0) return true;
      if (err == EEXIST) continue;
      return false;
    }
    const int linked = Os().files->Link(s.tempPath.c_str(), target.c_str());
    if (linked == 0) return true;
    if (errno == EEXIST) continue;
    const int renamed = PublishByRename(s.tempPath, target);
    if (renamed != 0) return renamed > 0;
  }
  return false;
}

// The run names the message on standard output when it ends, after the screen: a cron mail
// or the mailer's event log then tells which message to look for.
void AnnounceMessage(const std::string& path) {
  AddClosingOutput("netmail written: " + AbsolutePath(path));
}

// Eight hexadecimal digits at the start of the serial file, then its end or a line end.
bool ParseKeptSerial(std::string_view text, std::uint32_t* serial) {
  if (text.size() < 8) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  const std::string_view rest = text.substr(8);
  if (!rest.empty() && rest != "\n" && rest != "\r\n") return false;
  *serial = value;
  return true;
}

// Reads the kept serial of fd (locked), writes next in its place. False when the file cannot
// be rewritten.
bool RewriteSerialFile(int fd, std::uint32_t clockSerial, std::uint32_t* next) {
  char buffer[16];
  const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
  if (n < 0) return false;
  std::uint32_t kept = 0;
  std::uint32_t serial = clockSerial;
  if (ParseKeptSerial(std::string_view(buffer, static_cast<std::size_t>(n)), &kept) &&
      kept <= static_cast<std::uint64_t>(clockSerial) + kSerialLeadLimit && kept + 1 > serial) {
    serial = kept + 1;
  }
  const WriterState& s = State();
  if (serial <= s.lastSerial) serial = s.lastSerial + 1;
  const std::string line = HexText(serial) + "\n";
  if (pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) return false;
  if (ftruncate(fd, static_cast<off_t>(line.size())) != 0) return false;
  *next = serial;
  return true;
}

// The serial kept in dirPath's serial file, read and rewritten under an exclusive lock so
// that runs at the same time never share one. False where the file cannot be used: also
// where the name is a symbolic link (dangling or not), which is never followed, so that
// no file elsewhere is overwritten or created through it, or anything but a regular file.
bool NextFolderSerial(const std::string& dirPath, const ClockReading& now, std::uint32_t* serial) {
  const std::string path = dirPath + kSerialFileName;
  int fd = -1;
  if (OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, &fd) != 0) return false;
  bool ok = true;
  bool locked = false;
  for (int attempt = 0; ok && !locked && attempt < kSerialLockAttempts; ++attempt) {
    if (attempt > 0) Delay(kSerialLockRetryMs);
    locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ok = locked || errno == EWOULDBLOCK || errno == EINTR;
  }
  ok = ok && locked && RewriteSerialFile(fd, static_cast<std::uint32_t>(UnixSeconds(now)), serial);
  close(fd);  // also releases the lock
  if (ok) State().lastSerial = *serial;
  return ok;
}

// Messages under a name of their own that a run ended by kill -9 left in the folder, more
// than 10 minutes older than the message fd just started there.
void RemoveMessageLeftovers(const std::string& dirPath, int fd) {
  struct stat started {};
  if (fstat(fd, &started) != 0) return;
  RemoveLeftovers(dirPath, {{kTemporaryPrefix, kTemporarySuffix}}, started.st_mtim);
}

}  // namespace

NetAddress DefaultOrigin() {
  NetAddress origin;
  origin.domain = "FidoNet";
  return origin;
}

std::string ProductId() { return "DIALFEE " + std::string(kVersionText); }

std::string AddressText(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                        std::uint16_t point, std::string_view domain) {
  std::string text;
  if (zone > 0) text += std::to_string(zone) + ":";
  text += std::to_string(net) + "/" + std::to_string(node);
  if (point > 0 || !domain.empty()) text += "." + std::to_string(point);
  if (!domain.empty()) {
    text += "@";
    text += domain;
  }
  return text;
}

std::string MessageDateText(const ClockReading& now) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  std::string text;
  AppendTwoDigits(&text, now.day);
  text += ' ';
  text += kMonths[month - 1];
  text += ' ';
  AppendTwoDigits(&text, now.year % 100);
  text += "  ";
  AppendTwoDigits(&text, now.hour);
  text += ':';
  AppendTwoDigits(&text, now.minute);
  text += ':';
  AppendTwoDigits(&text, now.second);
  return text;
}

std::int64_t UnixSeconds(const ClockReading& now) {
  std::int64_t year = now.year;
  const std::int64_t month = now.month;
  const std::int64_t a = month <= 2 ? 1 : 0;
  if (year < 1900) year += year < 70 ? 2000 : 1900;
  const std::int64_t days =
      (a * 12 + month + 1) * 3060 / 100 + (year - a) * 36525 / 100 + now.day - 719606;
  return days * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
}

std::uint32_t NextSerial(const ClockReading& now) {
  std::uint32_t serial = static_cast<std::uint32_t>(UnixSeconds(now));
  WriterState& s = State();
  if (serial <= s.lastSerial) serial = s.lastSerial + 1;
  s.lastSerial = serial;
  return serial;
}

std::string HexText(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
    value >>= 4;
  }
  return text;
}

std::string MessageHead(const NetAddress& dest, const NetAddress& orig, std::string_view toName,
                        std::string_view fromName, std::string_view subject,
                        std::uint16_t attribute, const ClockReading& now, std::uint32_t serial) {
  std::string head(kMessageHeaderSize, '\0');
  PutText(&head, 0, 36, fromName);
  PutText(&head, 36, 36, toName);
  PutText(&head, 72, 72, subject);
  PutText(&head, 144, 20, MessageDateText(now));
  PutWord(&head, 166, dest.node);
  PutWord(&head, 168, orig.node);
  PutWord(&head, 172, orig.net);
  PutWord(&head, 174, dest.net);
  PutWord(&head, 176, dest.zone);
  PutWord(&head, 178, orig.zone);
  PutWord(&head, 180, dest.point);
  PutWord(&head, 182, orig.point);
  PutWord(&head, 186, attribute);

  std::string msgid = AddressText(orig.zone, orig.net, orig.node, orig.point, orig.domain);
  if (orig.point == 0 && orig.domain.empty()) msgid += ".0";
  AppendControlLine(&head, "MSGID: ", msgid + " " + HexText(serial));
  AppendControlLine(&head, "INTL ",
                    AddressText(dest.zone, dest.net, dest.node, 0, "") + " " +
                        AddressText(orig.zone, orig.net, orig.node, 0, ""));
  if (dest.point != 0) AppendControlLine(&head, "TOPT ", std::to_string(dest.point));
  if (orig.point != 0) AppendControlLine(&head, "FMPT ", std::to_string(orig.point));
  AppendControlLine(&head, "PID: ", ProductId());
  return head;
}

int NextMessageNumber(std::string_view dir) {
  std::vector<FoundFile> found;
  int dosError = 0;
  if (!FindFiles(dir, "*.MSG", &found, &dosError)) return -1;
  // Many *.MSG readers keep their high-water mark in 1.MSG and never send it, so the
  // numbering starts above 1.
  int highest = 1;
  for (const FoundFile& file : found) {
    const std::string_view name = file.name;
    const std::size_t dot = name.rfind('.');
    const int number = NameNumber(name.substr(0, dot));
    if (number > highest) highest = number;
  }
  return highest;
}

bool StartMessage(std::string_view dir, const NetAddress& dest, const NetAddress& orig,
                  std::string_view toName, std::string_view fromName, std::string_view subject,
                  std::uint16_t attribute) {
  DiscardOpenMessage();
  std::string dosDir(Counted<67>(dir).View());
  if (dosDir.empty() || !IsSeparator(dosDir.back())) dosDir += '\\';

  const int highest = NextMessageNumber(dosDir);
  if (highest < 0 || highest >= kHighestMessageNumber) return false;

  WriterState& s = State();
  s.dirPath = ResolvePath(dosDir);
  struct stat info {};
  if (stat(s.dirPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

  s.number = highest + 1;
  s.fd = OpenUnnamedFile(s.dirPath, 0666);
  if (s.fd < 0) {
    std::string tempPath = s.dirPath + kTemporaryPrefix + "XXXXXX" + kTemporarySuffix;
    const int fd = mkstemps(tempPath.data(), static_cast<int>(std::strlen(kTemporarySuffix)));
    if (fd < 0) return false;
    NoteTemporaryFile(kMessageTemporary, tempPath);
    // mkstemps makes the file private; a message gets the permissions of any new file where
    // the disk keeps permissions.
    fchmod(fd, NewFileMode());
    s.fd = fd;
    s.tempPath = tempPath;
  }

  const ClockReading now = ReadClock();
  std::uint32_t serial = 0;
  if (!NextFolderSerial(s.dirPath, now, &serial)) serial = NextSerial(now);
  const std::string head = MessageHead(dest, orig, Counted<36>(toName), Counted<36>(fromName),
                                       Counted<72>(subject), attribute, now, serial);
  if (!WriteAll(s.fd, head)) {
    DiscardOpenMessage();
    return false;
  }
  RemoveMessageLeftovers(s.dirPath, s.fd);
  return true;
}

bool PutMessageText(std::string_view text) {
  WriterState& s = State();
  if (s.fd < 0) return false;
  if (!WriteAll(s.fd, text)) s.failed = true;
  return !s.failed;
}

bool FinishMessage() {
  WriterState& s = State();
  if (s.fd < 0) return false;
  std::string published;
  // A message with any failed write is never published: a missing line would go unseen.
  bool ok = !s.failed && WriteAll(s.fd, std::string_view("\0", 1)) && fsync(s.fd) == 0;
  if (s.tempPath.empty()) {
    // The unnamed file is named through its descriptor, so it is closed after publishing;
    // its bytes are on disk by then (fsync), so the close cannot lose any.
    ok = ok && Publish(s, &published);
    close(s.fd);
    s.fd = -1;
  } else {
    ok = close(s.fd) == 0 && ok;
    s.fd = -1;
    ok = ok && Publish(s, &published);
  }
  DiscardOpenMessage();
  if (ok) AnnounceMessage(published);
  return ok;
}

void ResetMessageWriter() {
  DiscardOpenMessage();
  State().lastSerial = 0;
}
