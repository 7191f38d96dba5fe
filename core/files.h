// Opening the files the program reads or writes through, and the words that say why an open
// failed or a file holds no whole records.
#pragma once

#include <cstddef>
#include <string>

/// Opens the POSIX path with flags (O_RDONLY, O_WRONLY | O_APPEND, ...) for a file the program
/// reads or writes through: the open never waits (on a FIFO, a device, a lock), and anything
/// but a regular file (a directory, /dev/zero, a FIFO) is refused as access denied (5), so a
/// run never hangs on it nor reads it for ever. Returns 0 with *fd set (a blocking
/// descriptor), or the DOS code with *fd -1.
int OpenRegularFile(const std::string& path, int flags, int* fd);

/// Why path could not be opened, the open's DOS code given: "is a folder, not a file", "is a
/// FIFO, not a file", "does not exist", "access denied", ...
std::string OpenFailureReason(const std::string& path, int dosCode);
/// Why a file of size bytes is no file of recordSize-byte records: "is empty", or "961 bytes
/// is not a whole number of 74-byte records".
std::string RecordCountReason(long long size, std::size_t recordSize);

/// The DOS code of a failed open of the POSIX path (errno err): a missing folder on the way
/// is path not found (3), a missing file file not found (2), a busy or refused one access
/// denied (5).
int OpenErrorCode(const std::string& path, int err);
