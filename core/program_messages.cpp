// The program's name, absolute paths, the system's reasons and printable lines.
#include "core/program_messages.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Built on first use, so a call made during another file's static initialisation still finds it
// constructed; SetProgramName assigns through the returned reference.
std::string& ProgramName() {
  static std::string name = "dialfee";
  return name;
}

void AppendEscaped(unsigned char byte, std::string* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out->append("\\x");
  out->push_back(kDigits[byte >> 4]);
  out->push_back(kDigits[byte & 15]);
}

}  // namespace

// The error_code overload reports failure without throwing and yields an empty path, which stays
// empty here. Normalising is purely textual: "/a/b/../c" becomes "/a/c" even where b is a symbolic
// link.
std::string AbsolutePath(std::string_view path) {
  std::error_code ignored;
  return std::filesystem::absolute(std::filesystem::path(path), ignored)
      .lexically_normal()
      .string();
}

void SetProgramName(std::string_view name) { ProgramName() = name; }

std::string ProgramMessage(std::string_view text) {
  std::string line = ProgramName();
  line.append(": ").append(text);
  return line;
}

// Copied at once into a string, because a later strerror call may overwrite the text it returned.
std::string ErrnoText(int err) { return std::strerror(err); }

std::string PrintableLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // U+0080 to U+009F are the pairs c2 80 to c2 9f in UTF-8: c2 9b comes out as \xc2\x9b, while
    // c2 a9 passes unchanged.
    const bool c1 = byte == 0xc2 && i + 1 < line.size() &&
                    static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(line[i + 1]) <= 0x9f;
    if (c1) {
      AppendEscaped(byte, &out);
      AppendEscaped(static_cast<unsigned char>(line[++i]), &out);
    } else if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(byte, &out);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}
