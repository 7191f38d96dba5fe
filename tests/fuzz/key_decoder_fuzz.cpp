// Key bytes from a terminal or standard input: the keys do not depend on how the bytes
// arrive in pieces, nothing is held after a flush, and bytes outside any sequence (no ESC,
// NUL or DEL) are the keys themselves.
#include <string>
#include <vector>

#include "screen/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  std::vector<std::uint8_t> whole;
  KeyDecoder decoder;
  decoder.Feed(bytes, &whole);
  decoder.Flush(&whole);
  fuzz::Check(!decoder.Holding(), "nothing is held after a flush");

  // The same bytes in pieces of 1 to 8 bytes, the sizes taken from the bytes themselves.
  std::vector<std::uint8_t> pieces;
  KeyDecoder pieceDecoder;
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
  const int scan = ScanCodeOfSequence(bytes);
  fuzz::Check(scan >= 0 && scan < 256, "a scan code is one byte");
  return 0;
}
