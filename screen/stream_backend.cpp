// Keys from a byte stream (a pipe, a file, /dev/null), decoded like a terminal's.
#include "screen/stream_backend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "screen/key_decoder.h"

namespace {

/// How long an ESC waits for the rest of its sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 25;

class StreamBackend : public Backend {
 public:
  explicit StreamBackend(int fd) : fd_(fd) {}

  void Show(const Cell*, int, int, bool) override {}

  /// Hands out one key per call, as a keyboard would: keys read ahead from the stream stand
  /// for keys typed later, so FlushKeys must not drop them.
  bool Poll(int timeoutMs, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>*) override {
    if (ready_.empty() && !ended_ && Readable(timeoutMs)) ReadSome();
    // More bytes of an unfinished sequence may be on their way; a lone ESC is Esc.
    while (!ended_ && decoder_.Holding() && Readable(kEscapeWaitMs)) ReadSome();
    if (decoder_.Holding()) decoder_.Flush(&ready_);
    if (ready_.empty()) return !ended_;
    const std::size_t length = ready_[readPos_] == 0 && ready_.size() - readPos_ > 1 ? 2 : 1;
    keys->insert(keys->end(), ready_.begin() + static_cast<std::ptrdiff_t>(readPos_),
                 ready_.begin() + static_cast<std::ptrdiff_t>(readPos_ + length));
    readPos_ += length;
    if (readPos_ == ready_.size()) {
      ready_.clear();
      readPos_ = 0;
    }
    return true;
  }

  void Sound(int, int) override {}
  void Leave() override {}

 private:
  bool Readable(int timeoutMs) {
    struct pollfd p {};
    p.fd = fd_;
    p.events = POLLIN;
    for (;;) {
      const int n = poll(&p, 1, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (p.revents & POLLNVAL) != 0) {
        ended_ = true;
        return false;
      }
      return n > 0;
    }
  }

  void ReadSome() {
    char buffer[4096];
    ssize_t n;
    do {
      n = read(fd_, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = true;
      return;
    }
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), &ready_);
  }

  int fd_;
  bool ended_ = false;
  KeyDecoder decoder_;
  std::vector<std::uint8_t> ready_;  ///< decoded keys not yet handed out
  std::size_t readPos_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeStreamBackend(int fd) { return std::make_unique<StreamBackend>(fd); }
