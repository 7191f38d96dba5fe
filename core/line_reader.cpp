// Lines of a text file from the line-end bitmap of each block.
#include "core/line_reader.h"

#include <cstring>
#include <utility>

int LineReader::Open(const std::string& path) {
  ended_ = false;
  const int code = reader_.Open(path);
  if (code == 0) reader_.ReadAhead();
  return code;
}

void LineReader::Adopt(int fd, std::string name) {
  ended_ = false;
  reader_.Adopt(fd, std::move(name));
}

void LineReader::Close() { reader_.Close(); }

void LineReader::MarkNewBlock() {
  if (!ends_) {
    ends_ = std::make_unique<std::uint64_t[]>(kEndWords + 1);
    startBits_ = std::make_unique<std::uint64_t[]>(kEndWords + 1);
    starts_ = std::make_unique<std::uint32_t[]>(LineRunLimit + kLineStartsSlack);
  }
  generation_ = reader_.generation();
  const std::string_view block = reader_.Block();
  block_ = block.data();
  blockSize_ = block.size();
  words_ = (blockSize_ + 63) / 64;
  if (sifts_ && !sifted_) sifted_ = std::make_unique<std::uint64_t[]>(kEndWords + 1);
  ctrlZ_ = MarkLineEnds(block_, blockSize_, ends_.get(), startBits_.get(),
                        sifts_ ? &sift_ : nullptr, sifted_.get());
  ends_[words_] = 0;
  startBits_[words_] = 0;
  if (sifted_) sifted_[words_] = 0;
}

std::string_view LineReader::ReadLineAcrossBlocks(std::size_t maxLength) {
  line_.clear();
  if (ended_) return {};
  bool started = false;  // line_ holds the line's first part, from an earlier block
  for (;;) {
    const std::string_view available = reader_.Peek();
    if (available.empty()) {
      ended_ = true;
      break;
    }
    MarkBlock();
    const std::size_t from = static_cast<std::size_t>(available.data() - block_);
    const std::size_t i = NextEnd(from) - from;
    const std::string_view part = available.substr(0, i);
    if (i == available.size()) {  // the line goes on in the next block
      if (line_.size() < maxLength) line_.append(part.substr(0, maxLength - line_.size()));
      started = true;
      reader_.Consume(i);
      continue;
    }
    const char end = available[i];
    // Within one block the line is a view of it, unless a CR ends the block: the LF that
    // may follow is in the next block, which overwrites this one.
    const bool view = !started && (end != '\r' || i + 1 < available.size());
    if (view) {
      if (end == 26) {
        reader_.Consume(i);
        ended_ = true;
      } else {
        reader_.Consume(i + 1 + (end == '\r' && available[i + 1] == '\n' ? 1 : 0));
      }
      return part.substr(0, maxLength);
    }
    if (line_.size() < maxLength) line_.append(part.substr(0, maxLength - line_.size()));
    if (end == 26) {
      reader_.Consume(i);
      ended_ = true;
      break;
    }
    reader_.Consume(i + 1);
    if (end == '\r') {
      const std::string_view next = reader_.Peek();
      if (!next.empty() && next[0] == '\n') reader_.Consume(1);
    }
    break;
  }
  return line_;
}
