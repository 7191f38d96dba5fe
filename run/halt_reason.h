// The line that names why a run halted: the file or folder it could not use, and why. The
// screens keep their own texts; this line goes to standard error after the screen, so that a
// crontab that discards standard output still mails the reason.
#pragma once

#include <string>
#include <string_view>

/// "/abs/path: why" for a file the run needed to read: "no such file", "no such file; no
/// folder /abs", "is a folder", "permission denied", or, when nothing of that is so,
/// "could not be opened". dosName as the settings give it (DOS- or POSIX-style); an empty
/// one gives "no file name is set".
std::string FileProblem(std::string_view dosName);
/// "/abs/path/: why" for a folder the run needed to write into: "no such folder", "is not a
/// folder", "permission denied", or "could not be written".
std::string FolderProblem(std::string_view dosName);

/// The path a DOS- or POSIX-style name resolves to, made absolute.
std::string ShownPath(std::string_view dosName);

/// Adds ProgramMessage(FileProblem(dosName)) to the closing messages.
void SayWhyHalted(std::string_view dosName);
