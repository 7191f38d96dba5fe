// CSV as the exports write it and the rate import reads it: RFC 4180 lines written with CR LF
// and UTF-8 text; read leniently, as spreadsheets write it (a ',' or ';' separator taken from
// the header line, quoted fields, CR LF or LF, a byte-order mark, a decimal comma in ';'
// files). The CP437 texts of the files become UTF-8 on the way out and CP437 on the way in.
// What an export writes goes to standard output through WriteExportText.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

/// How an export writes its fields: RFC 4180 (',' between fields, a decimal point), or for a
/// spreadsheet in a locale whose decimal mark is the comma (--decimal-comma): ';' between
/// fields, a decimal comma and a UTF-8 byte-order mark first, which such spreadsheets read
/// as numbers and write back the same way.
enum class CsvStyle { kPoint, kDecimalComma };

/// The character between the fields of the style: ',' or ';'.
inline char CsvSeparator(CsvStyle style) { return style == CsvStyle::kDecimalComma ? ';' : ','; }
/// What an export writes first: the byte-order mark of the decimal-comma style, else nothing.
std::string_view CsvStart(CsvStyle style);
/// A header line written with commas (CR LF included) in the style: ';' for the commas.
std::string CsvHeader(std::string_view commaHeader, CsvStyle style);

/// Builds one line of an export; fields are separated by commas (';' in the decimal-comma
/// style) and the line ends in CR LF.
class CsvLine {
 public:
  explicit CsvLine(std::string* out, CsvStyle style = CsvStyle::kPoint)
      : out_(out), style_(style) {}
  /// A CP437 text as UTF-8 (control bytes as their PC glyphs, so no line end gets in), in
  /// double quotes (quotes doubled) when it holds the separator, a comma or a quote.
  CsvLine& Text(std::string_view cp437);
  /// A field that is plain ASCII and needs no quotes (a date, an address, a word).
  CsvLine& Word(std::string_view ascii);
  CsvLine& Int(long long value);
  /// A rate: the shortest decimal text that reads back as the same 6-byte real.
  CsvLine& Rate(double value);
  /// Money: rounded to 9 decimals (halves away from zero), trailing zeros dropped.
  CsvLine& Charge(double value);
  /// A number with a fixed count of decimals, as the report shows it.
  CsvLine& Fixed(double value, int decimals);
  /// Ends the line with CR LF.
  void End();

 private:
  void Separate();
  /// A number field: append writes its text at the end of *out_, whose decimal point then
  /// becomes the style's decimal mark.
  template <typename Append>
  CsvLine& Number(Append append);
  std::string* out_;
  CsvStyle style_;
  bool first_ = true;
};

/// The texts of CsvLine's fields, for a caller that builds its own line.
void AppendCsvText(std::string_view cp437, std::string* out, char separator = ',');
void AppendRateText(double value, std::string* out);
void AppendChargeText(double value, std::string* out);
/// The most characters WriteChargeText writes.
inline constexpr std::size_t kLongestChargeText = 400;
/// AppendChargeText's text written at at; returns its end.
char* WriteChargeText(double value, char* at);

/// One record of a CSV text: its fields and the line it starts on (1 for the first).
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
  /// Every field is empty (an empty line, or a row of separators a spreadsheet wrote).
  bool Blank() const;
};

/// Reads the records of a CSV text one by one. The separator is ';' when the first line
/// holds one outside quotes before any ',', else ','. A quoted field may hold separators,
/// doubled quotes and line ends.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);
  /// The next record; false at the end of the text. A quote left open at the end of the
  /// text makes the last record bad: *error says so and the record is still given.
  bool Next(CsvRecord* record, std::string* error);
  char separator() const { return separator_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  char separator_ = ',';
};

/// A number field: blanks around it allowed, a decimal comma too when the separator is ';'.
/// False for anything else (empty, words, inf, nan, hex).
bool ParseCsvNumber(std::string_view field, char separator, double* value);
/// Why a text does not become CP437.
enum class Cp437Problem {
  kNone,
  kNotUtf8,  ///< a byte sequence that is not UTF-8 (a stray byte, a cut or overlong form)
  kLacking,  ///< a character, or a control character, that CP437 has no glyph for
};
/// The UTF-8 text of a field in CP437. Otherwise the problem, with *bad the first character
/// that CP437 lacks (as UTF-8, or "\xNN" for a control character) or the bytes that are not
/// UTF-8 (as "\xNN" each).
Cp437Problem Utf8ToCp437(std::string_view utf8, std::string* cp437, std::string* bad);
/// The text cut to at most limit characters (UTF-8 code points, a byte that is not UTF-8
/// counted as one), ending in "..." when cut: a field echoed in a message.
std::string CutForMessage(std::string_view text, std::size_t limit);
/// The field without blanks and tabs at its ends.
std::string_view TrimField(std::string_view field);

/// Writes bytes to out; a failed write ends the run as a write error.
void WriteExportBytes(std::string_view bytes, std::FILE* out);
/// Writes a large block of bytes to out: after what out holds, straight to its file
/// descriptor when it has one, with no copy through out's buffer. A failed write ends the
/// run as a write error.
void WriteExportBlock(std::string_view bytes, std::FILE* out);
/// Writes an export's text to out and empties it; a failed write ends the run as a write
/// error.
void WriteExportText(std::string* text, std::FILE* out);
/// Flushes out at the end of an export; a failure ends the run as a write error.
void FinishExport(std::FILE* out);
/// Lines (ProgramMessage's) on standard error, as PrintableLine makes them.
void PrintExportLines(const std::vector<std::string>& lines);
