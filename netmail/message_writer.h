// The stored message writer: one netmail message at a time as an N.msg file in the netmail
// directory, published only when complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/counted.h"

/// A FidoNet address as callers pass it. The numbers are unsigned: nets and nodes of 32768
/// and more exist and must never be written with a minus sign.
struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;  ///< 0 for a node
  Counted<25> domain;       ///< may be empty
};

/// Message attribute bits; callers add them up. Bit 0x0400 has no name.
inline constexpr std::uint16_t kPrivate = 0x0001;
inline constexpr std::uint16_t kCrash = 0x0002;
inline constexpr std::uint16_t kReceived = 0x0004;
inline constexpr std::uint16_t kSent = 0x0008;
inline constexpr std::uint16_t kFileAttached = 0x0010;
inline constexpr std::uint16_t kInTransit = 0x0020;
inline constexpr std::uint16_t kOrphan = 0x0040;
inline constexpr std::uint16_t kKillSent = 0x0080;
inline constexpr std::uint16_t kLocal = 0x0100;
inline constexpr std::uint16_t kHoldForPickup = 0x0200;
inline constexpr std::uint16_t kFileRequest = 0x0800;
inline constexpr std::uint16_t kReturnReceiptRequest = 0x1000;
inline constexpr std::uint16_t kIsReturnReceipt = 0x2000;
inline constexpr std::uint16_t kAuditRequest = 0x4000;
inline constexpr std::uint16_t kFileUpdateRequest = 0x8000;

/// Size of the fixed message header.
inline constexpr std::size_t kMessageHeaderSize = 190;
/// The highest message number written; a directory that already holds it takes no more
/// messages rather than wrapping to a low number.
inline constexpr int kHighestMessageNumber = 32767;

/// The origin the report engine passes for every message: 0:0/0.0 in domain "FidoNet".
NetAddress DefaultOrigin();
/// The product identifier of the PID control line.
std::string ProductId();

/// Creates the next message in dir (a DOS- or POSIX-style directory, cut to 67 characters;
/// a separator is appended when missing) and writes the header and the control lines. Names
/// are cut to 35 characters, the subject to 71. The message has no name until it is
/// finished where the file system allows, else a temporary name that every end of the run
/// removes. Its MSGID serial is the next one kept in the folder's file .dialfee-msgid (read
/// and rewritten under an exclusive lock, waited for 5 s at most, so that runs at the same
/// time never share one), or NextSerial's where that file cannot be used (a symbolic link,
/// which is never followed, or anything but a regular file counts so). False when the
/// directory is missing, is no directory, cannot be written, or already holds message
/// kHighestMessageNumber; nothing is left behind then. An unfinished earlier message is
/// discarded.
bool StartMessage(std::string_view dir, const NetAddress& dest, const NetAddress& orig,
                  std::string_view toName, std::string_view fromName, std::string_view subject,
                  std::uint16_t attribute);
/// Appends text to the open message exactly as given. False when the write fails (or an
/// earlier one did) or no message is open.
bool PutMessageText(std::string_view text);
/// Appends the closing NUL, flushes the message to disk and publishes it as N.msg for the
/// first free N from the number StartMessage chose (a name taken in any letter case is
/// skipped; no file is ever replaced). False when nothing is open, any write of the message
/// failed or publishing fails; the message is then removed, never published in part. A
/// published message is named on standard output when the process ends ("netmail written: "
/// and its full path).
bool FinishMessage();
/// Start-up state: no open message (an unfinished one is removed), LastSerial 0.
void ResetMessageWriter();

/// The highest number among the *.MSG files of dir (any letter case), and at least 1, so
/// that no message is numbered 1 (many readers keep their high-water mark there); -1 when
/// the directory does not exist. A name that is not a whole decimal number from -32768 to
/// 32767 counts as -1.
int NextMessageNumber(std::string_view dir);
/// The header's date text: "05 Mar 98  07:04:09".
std::string MessageDateText(const ClockReading& now);
/// "zone:net/node.point@domain"; the zone only when not 0, the point when not 0 or when a
/// domain follows.
std::string AddressText(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                        std::uint16_t point, std::string_view domain);
/// Seconds since 1 January 1970 of the local date and time (no time zone applied), in 64
/// bits so that dates from 2038 on stay positive. Years below 1900: below 70 are 20xx, else
/// 19xx.
std::int64_t UnixSeconds(const ClockReading& now);
/// The next MSGID serial: UnixSeconds as an unsigned 32-bit value, raised above the last
/// serial issued when it is not greater.
std::uint32_t NextSerial(const ClockReading& now);
/// Eight lowercase hexadecimal digits.
std::string HexText(std::uint32_t value);
/// The header (kMessageHeaderSize bytes) and the control lines of a message.
std::string MessageHead(const NetAddress& dest, const NetAddress& orig, std::string_view toName,
                        std::string_view fromName, std::string_view subject,
                        std::uint16_t attribute, const ClockReading& now, std::uint32_t serial);
