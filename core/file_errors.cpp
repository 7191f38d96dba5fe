// The unexpected file error and the DOS codes of errno values.
#include "core/file_errors.h"

#include <cerrno>
#include <string>

#include "core/process.h"
#include "core/program_messages.h"

// Ends the run with a line naming the file and the reason, followed by the DOS code as a runtime
// error, and maps errno values to such codes. The file appears under its absolute path, or as
// given when AbsolutePath yields an empty text.
void UnexpectedFileError(int dosCode, std::string_view file, std::string_view reason) {
  const std::string shown = AbsolutePath(file);
  std::string line(shown.empty() ? file : shown);
  line.append(": ").append(reason);
  EndWithLines({ProgramMessage(line), "Runtime error " + std::to_string(dosCode)}, dosCode);
}

int DosCodeOf(int errnoValue, int fallback) {
  switch (errnoValue) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kWriteError;
    case EBADF:
      return kFileNotOpen;
    default:
      // OpenErrorCode passes kFileNotFound here, so an errno not listed above counts as a missing
      // file.
      return fallback;
  }
}
