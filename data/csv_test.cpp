// The CSV module: fields written, numbers as a person reads them, and CSV as spreadsheets
// write it read back.
#include "data/csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/real48.h"

namespace {

// The expected strings pin the order of the two steps: the CP437 bytes turn into UTF-8, and a
// field holding a comma or a quote is wrapped with its quotes doubled. The single quote in the
// fourth case and the glyph for CR need no wrapping.
TEST(CsvWriteTest, TextFieldsAreUtf8AndQuotedWhenTheyMustBe) {
  struct Case {
    std::string cp437;
    std::string csv;
  } cases[] = {
      {"Hub of Net 236", "Hub of Net 236"},
      {"Nord, Syd & Vest", "\"Nord, Syd & Vest\""},
      {"The \"Night Owl\" BBS", "\"The \"\"Night Owl\"\" BBS\""},
      {"K\x86re's Point", "K\xC3\xA5re's Point"},  // a-ring
      {"Line\rbreak",
       "Line\xE2\x99\xAA"
       "break"},  // CR shows as its PC glyph, no line end
      {"", ""},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, because AppendCsvText adds to the end of what is there.
    std::string out;
    AppendCsvText(c.cp437, &out);
    EXPECT_EQ(out, c.csv) << c.cp437;
  }
}

// Two CsvLine objects write to one string. Each starts with no separator owed, so the second row
// has no leading comma. 76.125 is exact in binary, a true half at the second decimal, and must
// give 76.13; rounding to the even digit would give 76.12.
TEST(CsvWriteTest, LineSeparatesFieldsAndEndsWithCrLf) {
  std::string out;
  CsvLine(&out).Word("2:236/100.0").Text("A, B").Int(-42).Fixed(76.125, 2).End();
  CsvLine(&out).Rate(RoundToReal48(1.2)).Charge(0.15416666666666667).End();
  EXPECT_EQ(out, "2:236/100.0,\"A, B\",-42,76.13\r\n1.2,0.154166667\r\n");
}

TEST(CsvWriteTest, RateIsTheShortestTextOfTheSameSixByteReal) {
  struct Case {
    double value;  ///< rounded to a 6-byte real first, as the table holds it
    const char* text;
  } cases[] = {
      {1.2, "1.2"},
      {0.125, "0.125"},
      {0, "0"},
      {999999, "999999"},
      {0.01, "0.01"},
      {-1.5, "-1.5"},
      {123456.78, "123456.78"},
      {1.0 / 3, "0.3333333333335"},  // a 39-bit fraction: 12 to 13 digits
  };
  for (const Case& c : cases) {
    // The stored value is not the nearest double to the literal: its fraction has been cut to 39
    // bits, so 1.2 becomes a slightly different double. AppendRateText must still find "1.2",
    // since that text rounds to the same six bytes.
    const double stored = RoundToReal48(c.value);
    std::string text;
    AppendRateText(stored, &text);
    EXPECT_EQ(text, c.text) << c.value;
  }
  // The shortest text reads back as the same six bytes, and one decimal fewer does not.
  std::mt19937_64 random(1998);
  // The seed is fixed, so a failure comes back on the next run with the same standard library.
  std::uniform_real_distribution<double> rates(0, 1000);
  for (int i = 0; i < 2000; ++i) {
    const double stored = RoundToReal48(rates(random));
    std::string text;
    AppendRateText(stored, &text);
    // A failed from_chars leaves its target alone, and -1 lies outside the rates drawn, so an
    // unreadable text fails the comparison below.
    double back = -1;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // The six-byte forms are compared, not the doubles: the text read back may differ from the
    // stored double in bits that a 6-byte real does not hold.
    ASSERT_EQ(ToReal48(back), ToReal48(stored)) << text;
    // A text without a point has no decimal to give up, so the second half of the check is skipped
    // for it.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
      // For "0.125" the size is 5 and the point is at 1, which gives 3 decimals; the shorter try
      // then has 2.
      const int decimals = static_cast<int>(text.size() - point - 1);
      char shorter[64];
      // Rounding the stored value itself gives the closest text with one decimal fewer. Cutting
      // the last digit off the text could miss it.
      const auto end = std::to_chars(shorter, shorter + sizeof shorter, stored,
                                     std::chars_format::fixed, decimals - 1);
      double shorterBack = -1;
      std::from_chars(shorter, end.ptr, shorterBack);
      EXPECT_NE(ToReal48(shorterBack), ToReal48(stored)) << text;
    }
  }
}

TEST(CsvWriteTest, ChargeIsRoundedToNineDecimalsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.15416666666666667, "0.154166667"},
      {13.71, "13.71"},
      {13.710000000000001, "13.71"},
      {0, "0"},
      {5, "5"},
      {-0.0000000001, "0"},  // rounds to zero: no minus sign
      {-2.5, "-2.5"},
      {0.0009765625, "0.000976563"},    // 1/1024: a half at the ninth decimal goes up
      {-0.0029296875, "-0.002929688"},  // -3/1024: away from zero
      {2.0000000004, "2"},
      {1234567.1234567891, "1234567.123456789"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendChargeText(c.value, &text);
    EXPECT_EQ(text, c.text) << c.value;
  }
}

/// The charge text from the exact decimal expansion: printf's, trimmed, for values that are
/// no half at the ninth decimal.
std::string ExactChargeText(double value) {
  // The longest value passed in is 1e300: 301 digits, a point, nine decimals and perhaps a sign
  // come to 312 characters and the terminator.
  char text[512];
  std::snprintf(text, sizeof text, "%.9f", value);
  // The format always writes a point, so stripping zeros stops there at the latest and never eats
  // into the whole part: 100.000000000 becomes "100." and then "100".
  std::string s(text);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative value prints as -0.000000000 and is trimmed to "-0", while a charge has no
  // minus sign on zero.
  if (s == "-0") s = "0";
  return s;
}

TEST(CsvWriteTest, ChargesNearAHalfBillionthRoundAsTheExactValue) {
  std::mt19937_64 random(28);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    // Billionths just beside a half, at every magnitude up to where the shortcut ends.
    const double scale = std::pow(10.0, static_cast<double>(random() % 16));
    // The shift leaves 53 random bits, which ldexp scales into 0 up to but not including 1. With a
    // scale of 1000 and a fraction of 0.1234, floor(123.4) is 123, and 123.5 / 1e9 is the double
    // nearest to that half.
    const double half =
        (std::floor(std::ldexp(static_cast<double>(random() >> 11), -53) * scale) + 0.5) / 1e9;
    double near = half;
    // The three doubles next below the half, where scaling by 1e9 in floating point can land on
    // the half itself and round the wrong way.
    for (int step = 0; step < 3; ++step) {
      near = std::nextafter(near, 0.0);
      values.push_back(near);
    }
    // Back to the half, so that the next three steps climb from it and not from the lowest
    // neighbour.
    near = half;
    for (int step = 0; step < 3; ++step) {
      near = std::nextafter(near, 1e300);
      values.push_back(near);
    }
    // Charges as pricing makes them: a rate the table holds, times minutes or units.
    const double rate = RoundToReal48(static_cast<double>(random() % 100000) / 1000);
    // Seconds up to 3599 turned into minutes; the division leaves long binary fractions.
    values.push_back(rate * static_cast<double>(random() % 3600) / 60.0);
    // Negative amounts, and a negative zero when the rate or the count is 0, which must still
    // print as "0".
    values.push_back(-rate * static_cast<double>(random() % 500));
  }
  // The first two lie a billionth either side of 2^52 billionths, the size from which a double has
  // no bits left for a fraction. 5e-10 and 1.5e-9 look like halves, but their doubles lie slightly
  // off, so the exact expansion decides.
  for (double value : {4503599.627370495, 4503599.627370497, 1e7, 123456789.123456789, 1e-10,
                       -1e-10, 5e-10, 1.5e-9}) {
    values.push_back(value);
  }
  int checked = 0;
  for (double value : values) {
    // A double that is a half at the ninth decimal is an odd multiple of 1/1024, because 10^9
    // times 2 is 2^10 times 5^9 and only the power of two can stay in its denominator. Multiplying
    // by 1024 is exact, so a remainder of 1 or -1 finds these values. They are left out because
    // snprintf may round to the even digit: 1/1024 would give 0.000976562 there and 0.000976563
    // here.
    if (std::fabs(std::fmod(value * 1024.0, 2.0)) == 1.0) continue;  // a true half: RealText's rule
    std::string text;
    AppendChargeText(value, &text);
    ASSERT_EQ(text, ExactChargeText(value)) << std::hexfloat << value;
    ++checked;
  }
  // Of the 160008 values collected most must get past the skip above, or the loop would prove
  // little.
  EXPECT_GT(checked, 100000);
}

TEST(CsvWriteTest, ChargesOfEveryWidthAndSign) {
  // Whole amounts of every width and those with a fraction at every decimal, both signs, as
  // the exact expansion rounds them; and halves at the ninth decimal, away from zero.
  std::vector<double> values = {0.0, -0.0, 4e-10, -4e-10, 6e-10, -6e-10, 1e-9, 0.1, 0.5};
  // Each power of ten and the number one below it sit on both sides of a change in width, such as
  // 1000 and 999. Near 1e15 the small fractions are partly or wholly lost in the sum, and both
  // texts then show the double that remains.
  for (double whole = 1; whole < 1e16; whole *= 10) {
    for (const double fraction : {0.0, 0.5, 0.25, 0.123456789, 0.000000001, 0.999999999}) {
      values.push_back(whole + fraction);
      values.push_back(whole - 1 + fraction);
    }
  }
  values.insert(values.end(), {2147483648.0, 4294967296.0, 4294967295.123, 4503599.627370496,
                               9007199254740992.0, 1e300});
  for (const double value : values) {
    // Negating 0.0 gives -0.0, so zero is tried with both signs too.
    for (const double signed_value : {value, -value}) {
      if (std::fabs(std::fmod(signed_value * 1024.0, 2.0)) == 1.0) continue;  // a half: below
      std::string text;
      AppendChargeText(signed_value, &text);
      EXPECT_EQ(text, ExactChargeText(signed_value)) << std::hexfloat << signed_value;
    }
  }
  // Expected texts are written out here because ExactChargeText cannot judge halves. 5/1024 is
  // 0.0048828125, so the ninth decimal goes from 2 to 3, and on the negative value it moves away
  // from zero.
  struct Half {
    double value;
    const char* text;
  } halves[] = {
      {1.0 / 1024, "0.000976563"},
      {-1.0 / 1024, "-0.000976563"},
      {1000.0 + 3.0 / 1024, "1000.002929688"},
      {-12345.0 - 5.0 / 1024, "-12345.004882813"},
      {4096.0 + 1023.0 / 1024, "4096.999023438"},
  };
  for (const Half& h : halves) {
    std::string text;
    AppendChargeText(h.value, &text);
    EXPECT_EQ(text, h.text) << h.value;
  }
}

// Collects the records until Next returns false. When errors is given it grows in step with the
// result, so errors[i] belongs to record i. The reader keeps a view, so the text must live through
// the call; the records returned own their fields.
std::vector<CsvRecord> ReadAll(std::string_view text, std::vector<std::string>* errors = nullptr) {
  CsvReader reader(text);
  std::vector<CsvRecord> records;
  CsvRecord record;
  std::string error;
  while (reader.Next(&record, &error)) {
    records.push_back(record);
    if (errors != nullptr) errors->push_back(error);
  }
  return records;
}

TEST(CsvReadTest, RecordsAsSpreadsheetsWriteThem) {
  using Fields = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    char separator;
    std::vector<std::pair<int, Fields>> records;  ///< line and fields
  } cases[] = {
      {"plain, LF", "a,b\n1,2\n", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"CR LF, no last line end", "a,b\r\n1,2", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a;b\r\n1,5;2\r\n",
       ';',
       {{1, {"a", "b"}}, {2, {"1,5", "2"}}}},
      {"separator of the header", "a;b,c\n1;2,3\n", ';', {{1, {"a", "b,c"}}, {2, {"1", "2,3"}}}},
      {"quoted separators and quotes",
       "a,b\n\"x, \"\"y\"\"\",2\n",
       ',',
       {{1, {"a", "b"}}, {2, {"x, \"y\"", "2"}}}},
      {"a quote inside an unquoted field is a character",
       "a,b\nThe \"Owl\",2\n",
       ',',
       {{1, {"a", "b"}}, {2, {"The \"Owl\"", "2"}}}},
      {"a line end inside quotes",
       "a,b\n\"two\r\nlines\",2\n3,4\n",
       ',',
       {{1, {"a", "b"}}, {2, {"two\r\nlines", "2"}}, {4, {"3", "4"}}}},
      {"empty fields and rows",
       "a;b\n;;\n\n1;\n",
       ';',
       {{1, {"a", "b"}}, {2, {"", "", ""}}, {3, {""}}, {4, {"1", ""}}}},
      {"a quoted header separator does not count", "\"a;b\",c\n", ',', {{1, {"a;b", "c"}}}},
  };
  for (const Case& c : cases) {
    // ReadAll hides its own reader, so a second one shows the separator, which is already settled
    // before the first Next.
    CsvReader reader(c.text);
    EXPECT_EQ(reader.separator(), c.separator) << c.name;
    const std::vector<CsvRecord> records = ReadAll(c.text);
    // Stops here on a wrong count, since the loop indexes the expected records by the same number.
    ASSERT_EQ(records.size(), c.records.size()) << c.name;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].line, c.records[i].first) << c.name << " record " << i;
      EXPECT_EQ(records[i].fields, c.records[i].second) << c.name << " record " << i;
    }
  }
}

TEST(CsvReadTest, AQuoteLeftOpenIsAnErrorOfItsRecord) {
  std::vector<std::string> errors;
  // The open quote swallows the separators and line ends after it, so "4,5" becomes part of the
  // third record instead of a fourth.
  const std::vector<CsvRecord> records = ReadAll("a,b\n1,2\n\"open,3\n4,5\n", &errors);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(errors[1], "");
  EXPECT_EQ(records[2].line, 3);
  EXPECT_EQ(errors[2], "a quoted field is not closed");
}

TEST(CsvReadTest, BlankRecordsHoldOnlyEmptyFields) {
  CsvRecord record;
  // Blanks and tabs count as empty, so a row holding only those is blank too.
  record.fields = {"", " ", "\t"};
  EXPECT_TRUE(record.Blank());
  record.fields = {"", "x"};
  EXPECT_FALSE(record.Blank());
}

TEST(CsvReadTest, Numbers) {
  struct Case {
    const char* field;
    char separator;
    bool number;
    double value;
  } cases[] = {
      {"1.2", ',', true, 1.2}, {" 0.5 ", ',', true, 0.5}, {"1,2", ';', true, 1.2},
      {"1.2", ';', true, 1.2}, {"1,2", ',', false, 0},    {"1e2", ',', true, 100},
      {"-3", ',', true, -3},   {".5", ',', true, 0.5},    {"", ',', false, 0},
      {"  ", ';', false, 0},   {"abc", ',', false, 0},    {"inf", ',', false, 0},
      {"nan", ';', false, 0},  {"0x10", ',', false, 0},   {"1.2.3", ',', false, 0},
      {"1 2", ',', false, 0},  {"1e999", ',', false, 0},  {"1.234,5", ';', false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -7, so a parse that reports success without storing a number is caught. What
    // is left in value after a refusal is not checked.
    double value = -7;
    EXPECT_EQ(ParseCsvNumber(c.field, c.separator, &value), c.number)
        << "'" << c.field << "' with " << c.separator;
    if (c.number) {
      // Exact equality: the field must give the same double as the literal in the source.
      EXPECT_EQ(value, c.value) << c.field;
    }
  }
}

TEST(CsvReadTest, Utf8BecomesCp437) {
  struct Case {
    std::string utf8;
    Cp437Problem problem;
    std::string result;  ///< the CP437 text, or what is wrong
  } cases[] = {
      {"Hub of Net 236", Cp437Problem::kNone, "Hub of Net 236"},
      {"K\xC3\xA5re's Point", Cp437Problem::kNone, "K\x86re's Point"},
      {"\xE2\x99\xAA", Cp437Problem::kNone, "\x0D"},  // the glyph an export writes for CR
      {"\xE2\x96\x91", Cp437Problem::kNone, "\xB0"},  // light shade
      {"\xF0\x90\x80\x80", Cp437Problem::kLacking, "\xF0\x90\x80\x80"},  // U+10000, UTF-8
      {"", Cp437Problem::kNone, ""},
      {"Euro \xE2\x82\xAC", Cp437Problem::kLacking, "\xE2\x82\xAC"},
      {"tab\there", Cp437Problem::kLacking, "\\x09"},
      {"Latin-1 K\xE5re", Cp437Problem::kNotUtf8, "\\xE5"},
      {"cut \xC3", Cp437Problem::kNotUtf8, "\\xC3"},
      {"stray \x81", Cp437Problem::kNotUtf8, "\\x81"},
      {"surrogate \xED\xA0\x80", Cp437Problem::kNotUtf8, "\\xED\\xA0\\x80"},
      {"above U+10FFFF \xF4\x90\x80\x80", Cp437Problem::kNotUtf8, "\\xF4\\x90\\x80\\x80"},
      // Overlong forms of '/' and 'A' in each length: each reads as that ASCII character
      // when the shortest-form rule is left out.
      {"overlong \xC0\xAF", Cp437Problem::kNotUtf8, "\\xC0\\xAF"},
      {"overlong \xC1\x81", Cp437Problem::kNotUtf8, "\\xC1\\x81"},
      {"overlong \xE0\x81\x81", Cp437Problem::kNotUtf8, "\\xE0\\x81\\x81"},
      {"overlong \xE0\x9F\xBF", Cp437Problem::kNotUtf8, "\\xE0\\x9F\\xBF"},
      {"overlong \xF0\x80\x81\x81", Cp437Problem::kNotUtf8, "\\xF0\\x80\\x81\\x81"},
      {"overlong \xF0\x8F\xBF\xBF", Cp437Problem::kNotUtf8, "\\xF0\\x8F\\xBF\\xBF"},
  };
  for (const Case& c : cases) {
    std::string cp437;
    std::string bad;
    // One call fills either cp437 or bad, and the result column is compared with whichever the
    // returned problem selects. For "K\xE5re" only the E5 is reported, as the 'r' after it cannot
    // continue a sequence; the surrogate and the overlong forms are reported with all their bytes.
    const Cp437Problem problem = Utf8ToCp437(c.utf8, &cp437, &bad);
    EXPECT_EQ(static_cast<int>(problem), static_cast<int>(c.problem)) << c.utf8;
    EXPECT_EQ(problem == Cp437Problem::kNone ? cp437 : bad, c.result) << c.utf8;
  }
}

// The limit counts the three dots: 41 characters become 37 and "...", which makes 40 again, while
// exactly 40 stay untouched.
TEST(CsvReadTest, AnEchoedFieldIsCutToFortyCharacters) {
  const std::string forty(40, 'x');
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {forty, forty},
      {forty + "y", std::string(37, 'x') + "..."},
      {std::string(10000000, 'n'), std::string(37, 'n') + "..."},
      // Characters, not bytes: 40 two-byte letters stay whole, 41 are cut between letters.
      {[] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\xC3\xA5";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\xC3\xA5";
         return s;
       }()},
      {[] {
         std::string s;
         // 41 letters take 82 bytes; the cut keeps 37 whole letters, 74 bytes, and never half of
         // one.
         for (int i = 0; i < 41; ++i) s += "\xC3\xA5";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 37; ++i) s += "\xC3\xA5";
         return s + "...";
       }()},
  };
  for (const Case& c : cases) {
    // Only the first 60 bytes go into a failure message, as one case is ten million characters
    // long.
    EXPECT_EQ(CutForMessage(c.text, 40), c.shown) << c.text.substr(0, 60);
  }
}

}  // namespace
