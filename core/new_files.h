// New files written whole: unnamed temporary files, atomic replacement, creation whole or not
// at all, the write loop and the mode a new file gets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/temporary_files.h"

/// Writes contents to a temporary file beside path, flushes it and renames it over path, so
/// the file holds the old or the new contents at every moment. A symbolic link at path is
/// the sysop's choice and stays: the file written and replaced is its final target
/// (WrittenPath), a dangling link's too. A file with other hard links is replaced all the
/// same, and one closing line says that its other names keep the old content. The temporary
/// file has no name until it is complete where the file system allows; elsewhere it is a
/// named one that every end of the run removes. Either way it is named ".NAME.xxxxxx" (six
/// letters or digits) just before the rename, so kill -9 can leave it behind; the next
/// write into the folder removes such leftovers (SetOwnFileNames). The mode of the file
/// replaced is kept where it can be set. Returns 0 or the DOS code (errno then tells why).
int ReplaceFileAtomically(const std::string& path, std::string_view contents);

/// Creates the file path holding contents, whole or not at all (at a dangling link's final
/// target): they are written to a temporary file beside it (unnamed where the file system
/// allows), flushed, and given the name only where no file has it yet. Returns 0 when path
/// then holds a complete file (this one, or one that another program created meanwhile),
/// else the DOS code (errno then tells why), with nothing left behind.
int CreateFileWhole(const std::string& path, std::string_view contents);

/// The names of the files this program writes with ReplaceFileAtomically and
/// CreateFileWhole (DIALFEE.CFG, FDRESULT.TXT, ...). Every such write removes from its folder
/// the temporaries of all of them (".DIALFEE.CFG.abc123") that a run ended by kill -9 left
/// there, once they are more than 10 minutes older than the file just written; none
/// without names (the start-up state).
void SetOwnFileNames(std::vector<std::string> names);

/// The file a symbolic link at path finally names, followed link by link (a relative target
/// from the link's folder), whether or not it exists; path itself when it is no link, and
/// where the links loop or cannot be read.
std::string FinalTarget(const std::string& path);
/// The file a write of path replaces: FinalTarget(path) when that is a regular file or does
/// not exist; path itself when a link leads to anything else (a device, a FIFO, a folder),
/// so that only the link is replaced.
std::string WrittenPath(const std::string& path);
/// The path of name in the folder of path ("name" for a bare path).
std::string BesideFile(const std::string& path, const std::string& name);
/// The closing line for a file at path with links other hard links: they keep the old
/// content when the file is replaced. Empty for a file with one name.
std::string OtherNamesNotice(const std::string& path, nlink_t links);

/// prefix followed by six letters or digits, in the form mkstemp gives (a leftover of that
/// form is found again by its name, core/leftovers.h).
std::string TemporaryName(const std::string& prefix);

/// Writes all of bytes, going on after short writes and interruptions. False (errno set)
/// when a write fails.
bool WriteAll(int fd, std::string_view bytes);

/// The folder of the POSIX path ("." for a bare name, else up to and with its last "/"), and
/// the prefix of its temporaries in that folder (".NAME.").
std::string FolderOf(const std::string& path);
std::string TemporaryPrefix(const std::string& path);
/// Gives the unnamed file fd a free name TemporaryName(prefix), noted in slot so that every
/// end of the run removes it, trying other names while one is taken. Returns 0 with *name
/// set, or the errno with the slot forgotten.
int NameUnnamedTemporary(int fd, const std::string& prefix, TemporaryFileSlot slot,
                         std::string* name);

/// A new file for writing in the POSIX directory dir that has no name yet (O_TMPFILE), or -1
/// where the file system cannot make one or cannot give it a name later.
int OpenUnnamedFile(const std::string& dir, mode_t mode);
/// Gives the unnamed file fd the name path; an existing file is never replaced. Returns 0 or
/// the errno (EEXIST when the name is taken).
int NameUnnamedFile(int fd, const std::string& path);
/// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode();
/// fchmod(2) through the door. FAT and CIFS folders refuse modes; callers that replace a
/// file keep the old mode only where it can be set.
int Fchmod(int fd, mode_t mode);
