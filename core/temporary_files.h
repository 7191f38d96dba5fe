// The files a run may have in progress under a name of their own, removed when the run ends
// before they are complete (by any end, or a fatal signal). Each owner takes a slot of its
// own once, as the program starts: the netmail writer for the message being written, the
// replacement of a file where the file system has no unnamed files, the tariff editor for its
// copy of the table, LINEJOIN for its two combined files.
#pragma once

#include <string_view>

using TemporaryFileSlot = int;
/// The most slots there are.
constexpr int kTemporaryFileSlots = 8;

/// A slot of its own for the caller; take it once, e.g. as a constant of the owner's file.
TemporaryFileSlot TakeTemporaryFileSlot();
/// Notes the named temporary file path in slot, for removal if the run ends before it is
/// complete.
void NoteTemporaryFile(TemporaryFileSlot slot, std::string_view path);
/// The file of slot was moved into place or removed.
void ForgetTemporaryFile(TemporaryFileSlot slot);
/// Removes the noted temporary files. Safe in a signal handler.
void RemoveTemporaryFiles();
