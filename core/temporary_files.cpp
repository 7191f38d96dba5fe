// The temporary files of a run, in storage that a signal handler can read.
#include "core/temporary_files.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// Plain static storage, so that a signal handler can read it without locks or allocation.
constexpr std::size_t kTemporaryPathCapacity = 4096;
struct TemporaryFile {
  char path[kTemporaryPathCapacity];
  volatile std::sig_atomic_t noted;
};
TemporaryFile temporaryFiles[kTemporaryFileSlots];

std::atomic<int> slotsTaken{0};

bool InRange(TemporaryFileSlot slot) { return slot >= 0 && slot < kTemporaryFileSlots; }

}  // namespace

TemporaryFileSlot TakeTemporaryFileSlot() {
  const int slot = slotsTaken.fetch_add(1);
  // Past the last slot there is none: a file noted in it would not be removed at the end.
  return InRange(slot) ? slot : -1;
}

void NoteTemporaryFile(TemporaryFileSlot slot, std::string_view path) {
  if (!InRange(slot)) return;
  TemporaryFile& file = temporaryFiles[slot];
  file.noted = 0;
  if (path.size() >= kTemporaryPathCapacity) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(file.path, path.data(), path.size());
  file.path[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file.noted = 1;
}

void ForgetTemporaryFile(TemporaryFileSlot slot) {
  if (InRange(slot)) temporaryFiles[slot].noted = 0;
}

void RemoveTemporaryFiles() {
  for (TemporaryFile& file : temporaryFiles) {
    if (!file.noted) continue;
    file.noted = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unlink(file.path);
  }
}
