// Writing export lines and reading spreadsheet CSV.
#include "data/csv.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/convert.h"
#include "core/file_errors.h"
#include "core/program_messages.h"
#include "core/real48.h"
#include "data/decimal_text.h"
#include "screen/cp437_map.h"

namespace {

constexpr int kChargeDecimals = 9;
/// Below this, a count of billionths is a whole number that a double holds exactly.
constexpr double kExactBillionths = 4503599627370496.0;  // 2^52
/// Enough decimals for the smallest 6-byte real (about 2.9e-39) to read back.
constexpr int kMostRateDecimals = 60;

/// The code point of the UTF-8 sequence at text[*at], moving *at past it; -1 (and *at past
/// the one byte) when the bytes there are not UTF-8.
long NextCodePoint(std::string_view text, std::size_t* at) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  int length = 0;
  long code = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    ++*at;
    return -1;
  }
  if (*at + static_cast<std::size_t>(length) > text.size()) {
    ++*at;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[*at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    code = (code << 6) | (next & 0x3F);
  }
  constexpr long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*at;
    return -1;
  }
  *at += static_cast<std::size_t>(length);
  return code;
}

}  // namespace

std::string_view CsvStart(CsvStyle style) {
  return style == CsvStyle::kDecimalComma ? std::string_view("\xEF\xBB\xBF") : std::string_view();
}

std::string CsvHeader(std::string_view commaHeader, CsvStyle style) {
  std::string header(commaHeader);
  if (style == CsvStyle::kDecimalComma) {
    for (char& c : header) {
      if (c == ',') c = ';';
    }
  }
  return header;
}

void AppendCsvText(std::string_view cp437, std::string* out, char separator) {
  // Every byte becomes its PC glyph, control bytes too, so no line end reaches the field.
  // A comma is quoted in a ';' file too, so that no reader takes it for a decimal comma.
  const bool quoted = cp437.find_first_of(",\"") != std::string_view::npos ||
                      cp437.find(separator) != std::string_view::npos;
  if (quoted) out->push_back('"');
  for (char c : cp437) {
    if (c == '"') out->push_back('"');
    AppendCp437AsUtf8(static_cast<std::uint8_t>(c), out);
  }
  if (quoted) out->push_back('"');
}

void AppendRateText(double value, std::string* out) {
  const Real48Bytes stored = ToReal48(value);
  if (stored[0] == 0) {
    out->push_back('0');
    return;
  }
  char text[400];
  for (int decimals = 0; decimals <= kMostRateDecimals; ++decimals) {
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    double back = 0;
    std::from_chars(text, written.ptr, back);
    if (ToReal48(back) == stored) {
      out->append(text, written.ptr);
      return;
    }
  }
  // Not reached for a value a 6-byte real holds; the double's own shortest text then.
  const auto written = std::to_chars(text, text + sizeof text, value);
  out->append(text, written.ptr);
}

char* WriteChargeText(double value, char* at) {
  // A half at the ninth decimal exists only for an odd multiple of 1/1024 (its tenth and
  // last decimal is the 5); to_chars would round it to even, RealText rounds it away from
  // zero as every money text of the program does. Below 9e15 (NaN and the infinities are
  // not) a whole number is the value of its int64.
  const double scaled = value * 1024.0;
  bool half = false;
  if (std::fabs(scaled) < 9e15) {
    const auto wholeScaled = static_cast<std::int64_t>(scaled);
    half = static_cast<double>(wholeScaled) == scaled && (wholeScaled & 1) != 0;
  }
  char* end = at;
  // Most charges are small: their billionths, rounded from the product with 10^9, are the
  // nearest ones unless the product lies within its own rounding error of a half.
  const double billionths = std::fabs(value) * 1e9;
  if (!half && billionths < kExactBillionths) {
    const auto whole = static_cast<std::uint64_t>(billionths);  // its floor: not negative
    const double fraction = billionths - static_cast<double>(whole);
    const double error = billionths * std::numeric_limits<double>::epsilon();  // twice its bound
    if (std::fabs(fraction - 0.5) > error) {
      const std::uint64_t units = whole + (fraction > 0.5 ? 1 : 0);
      // Nothing but zeros is "0", without its minus sign.
      if (units == 0) {
        *end = '0';
        return end + 1;
      }
      if (std::signbit(value)) *end++ = '-';
      end = WriteUnsignedText(units / 1000000000, end);
      const std::uint64_t rest = units % 1000000000;
      if (rest == 0) return end;
      *end++ = '.';
      // Nine decimals: the first, then eight.
      *end = static_cast<char>('0' + rest / 100000000);
      end = decimal_text::WriteEightDigits(static_cast<std::uint32_t>(rest % 100000000), end + 1);
      while (end[-1] == '0') --end;  // the fraction holds a digit that is not 0
      return end;
    }
  }
  if (half || !std::isfinite(value)) {
    const std::string text = RealText(value, kChargeDecimals);
    end = std::copy(text.begin(), text.end(), at);
  } else {
    end =
        std::to_chars(at, at + kLongestChargeText, value, std::chars_format::fixed, kChargeDecimals)
            .ptr;
  }
  // The fraction without its trailing zeros, and without the point when nothing is left;
  // a text that is all zeros loses its minus sign.
  if (std::find(at, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (*at == '-' && std::all_of(at + 1, end, [](char c) { return c == '0' || c == '.'; })) {
    std::copy(at + 1, end, at);
    --end;
  }
  return end;
}

void AppendChargeText(double value, std::string* out) {
  char text[kLongestChargeText];
  out->append(text, WriteChargeText(value, text));
}

void CsvLine::Separate() {
  if (!first_) out_->push_back(CsvSeparator(style_));
  first_ = false;
}

template <typename Append>
CsvLine& CsvLine::Number(Append append) {
  Separate();
  const std::size_t start = out_->size();
  append();
  if (style_ == CsvStyle::kDecimalComma) {
    const std::size_t point = out_->find('.', start);
    if (point != std::string::npos) (*out_)[point] = ',';
  }
  return *this;
}

CsvLine& CsvLine::Text(std::string_view cp437) {
  Separate();
  AppendCsvText(cp437, out_, CsvSeparator(style_));
  return *this;
}

CsvLine& CsvLine::Word(std::string_view ascii) {
  Separate();
  out_->append(ascii);
  return *this;
}

CsvLine& CsvLine::Int(long long value) {
  Separate();
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out_->append(digits, written.ptr);
  return *this;
}

CsvLine& CsvLine::Rate(double value) {
  return Number([&] { AppendRateText(value, out_); });
}

CsvLine& CsvLine::Charge(double value) {
  return Number([&] { AppendChargeText(value, out_); });
}

CsvLine& CsvLine::Fixed(double value, int decimals) {
  return Number([&] { out_->append(RealText(value, decimals)); });
}

void CsvLine::End() {
  out_->append("\r\n");
  first_ = true;
}

bool CsvRecord::Blank() const {
  for (const std::string& field : fields) {
    if (!TrimField(field).empty()) return false;
  }
  return true;
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
  bool quoted = false;
  for (std::size_t i = at_; i < text_.size() && (quoted || text_[i] != '\n'); ++i) {
    const char c = text_[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';')) {
      separator_ = c;
      break;
    }
  }
}

bool CsvReader::Next(CsvRecord* record, std::string* error) {
  error->clear();
  if (at_ >= text_.size()) return false;
  record->line = line_;
  record->fields.assign(1, std::string());
  bool quoted = false;
  bool fieldStart = true;  // a quote opens a field only as its first character
  while (at_ < text_.size()) {
    const char c = text_[at_++];
    const bool atStart = fieldStart;
    fieldStart = false;
    if (quoted) {
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          record->fields.back().push_back('"');
          ++at_;
        } else {
          quoted = false;
        }
      } else if (c == '\n') {
        ++line_;
        record->fields.back().push_back(c);
      } else {
        // The run of characters up to the next quote or line end, taken whole.
        const std::size_t end = std::min(text_.find_first_of("\"\n", at_), text_.size());
        record->fields.back().append(text_.substr(at_ - 1, end - at_ + 1));
        at_ = end;
      }
    } else if (c == '"' && atStart) {
      quoted = true;
    } else if (c == separator_) {
      record->fields.emplace_back();
      fieldStart = true;
    } else if (c == '\n') {
      ++line_;
      break;
    } else if (c == '\r' && (at_ >= text_.size() || text_[at_] == '\n')) {
      // The CR of a CR LF line end.
    } else {
      // The run of plain characters up to the next separator, CR or line end, taken whole.
      std::size_t end = at_;
      while (end < text_.size() && text_[end] != separator_ && text_[end] != '\n' &&
             text_[end] != '\r') {
        ++end;
      }
      record->fields.back().append(text_.substr(at_ - 1, end - at_ + 1));
      at_ = end;
    }
  }
  if (quoted) *error = "a quoted field is not closed";
  return true;
}

std::string_view TrimField(std::string_view field) {
  const std::size_t start = field.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return field.substr(start, field.find_last_not_of(" \t") - start + 1);
}

bool ParseCsvNumber(std::string_view field, char separator, double* value) {
  std::string text(TrimField(field));
  if (separator == ';') {
    for (char& c : text) {
      if (c == ',') c = '.';
    }
  }
  // Digits with at most one point and an exponent; from_chars alone would also take "inf",
  // "nan" and hexadecimal digits.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) {
    return false;
  }
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  double parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

Cp437Problem Utf8ToCp437(std::string_view utf8, std::string* cp437, std::string* bad) {
  cp437->clear();
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t start = at;
    const long code = NextCodePoint(utf8, &at);
    const int byte = code < 0 ? -1 : Cp437OfUnicode(static_cast<char32_t>(code));
    if (code < 0) {
      // The lead byte and the continuation bytes after it, as many as its form promises:
      // E0 81 81 (an overlong 'A') is shown whole.
      const auto lead = static_cast<unsigned char>(utf8[start]);
      const std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xC0 && lead <= 0xDF ? 2
                                                                : 1;
      std::size_t end = start + 1;
      while (end < utf8.size() && end - start < length &&
             (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        ++end;
      }
      bad->clear();
      for (std::size_t i = start; i < end; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(utf8[i]));
        bad->append(hex);
      }
      return Cp437Problem::kNotUtf8;
    }
    if (byte < 0) {
      if (code < 0x20 || code == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(code));
        *bad = hex;
      } else {
        bad->assign(utf8.substr(start, at - start));
      }
      return Cp437Problem::kLacking;
    }
    cp437->push_back(static_cast<char>(byte));
  }
  return Cp437Problem::kNone;
}

std::string CutForMessage(std::string_view text, std::size_t limit) {
  constexpr std::string_view kEllipsis = "...";
  // The byte where each of the first limit + 1 characters starts.
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at < text.size() && starts.size() <= limit) {
    starts.push_back(at);
    NextCodePoint(text, &at);
  }
  if (starts.size() <= limit) return std::string(text);
  const std::size_t kept = limit > kEllipsis.size() ? limit - kEllipsis.size() : 0;
  return std::string(text.substr(0, starts[kept])) + std::string(kEllipsis);
}

void WriteExportBytes(std::string_view bytes, std::FILE* out) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
}

void WriteExportBlock(std::string_view bytes, std::FILE* out) {
  const int fd = fileno(out);
  if (fd < 0) {
    WriteExportBytes(bytes, out);
    return;
  }
  if (std::fflush(out) != 0) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      UnexpectedFileError(kWriteError, "/dev/stdout",
                          "cannot be written: " + ErrnoText(written < 0 ? errno : EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void WriteExportText(std::string* text, std::FILE* out) {
  WriteExportBytes(*text, out);
  text->clear();
}

void FinishExport(std::FILE* out) {
  if (std::fflush(out) != 0) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
}

void PrintExportLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
}
