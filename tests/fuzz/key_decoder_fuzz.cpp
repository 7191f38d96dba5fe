// Key bytes from a terminal or standard input: the keys do not depend on how the bytes
// arrive in pieces, nothing is held after a flush, and bytes outside any sequence (no ESC,
// NUL or DEL) are the keys themselves.
#include <string>
#include <vector>

#include "screen/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::uint8_t> Decoded(std::string_view bytes, KeyDecoder::Nul nul) {
  std::vector<std::uint8_t> keys;
  KeyDecoder decoder(nul);
  decoder.Feed(bytes, &keys);
  decoder.Flush(&keys);
  fuzz::Check(!decoder.Holding(), "nothing is held after a flush");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  for (const KeyDecoder::Nul nul : {KeyDecoder::Nul::kExtendedLead, KeyDecoder::Nul::kNoKey}) {
    const std::vector<std::uint8_t> whole = Decoded(bytes, nul);
    // The same bytes in pieces of 1 to 8 bytes, the sizes taken from the bytes themselves.
    std::vector<std::uint8_t> pieces;
    KeyDecoder pieceDecoder(nul);
    for (std::size_t i = 0; i < size;) {
      const std::size_t n = 1 + data[i] % 8;
      pieceDecoder.Feed(bytes.substr(i, n), &pieces);
      i += n;
    }
    pieceDecoder.Flush(&pieces);
    fuzz::Check(pieces == whole, "the keys do not depend on the pieces");
    if (bytes.find_first_of(std::string_view("\x1b\x00\x7f", 3)) == std::string_view::npos) {
      fuzz::Check(whole == std::vector<std::uint8_t>(data, data + size), "plain bytes are keys");
    }
  }
  // A sequence's key is an extended key or none.
  const DosKey key = KeyOfSequence(bytes);
  fuzz::Check(!key.IsKey() || key.ch == 0 || key.scan == 0, "a key is a character or a scan code");
  return 0;
}
