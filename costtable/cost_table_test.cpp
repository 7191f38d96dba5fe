// DIALFEE.SET: record layout, creation, finding rates, registration, and the index staying
// equal to a scan of the file.
#include "costtable/cost_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/file_errors.h"
#include "core/new_files.h"
#include "core/process.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Gives capacity + 1 bytes: a length byte, the text, then zeros up to capacity.
// CountedBytes("Hub", 30) is the byte 3, the three letters and 27 zeros, 31 bytes in all. The text
// must not be longer than capacity, because the subtraction is unsigned and would wrap to a huge
// count.
std::string CountedBytes(std::string_view text, std::size_t capacity) {
  std::string bytes(1, static_cast<char>(text.size()));
  bytes += text;
  bytes += std::string(capacity - text.size(), '\0');
  return bytes;
}

using fixtures::Call;
using fixtures::CostRecordBytes;
using fixtures::Entry;

// The header record is put in front of the given records, so WriteTable({}) leaves a table of one
// record and the first entry given is record 2.
std::string TableBytes(const std::vector<CostRecord>& records) {
  return fixtures::CostTableBytes(records, TableCreator::kInteractive);
}

// Cuts the bytes into whole records and drops a tail shorter than a record: 147 bytes give one
// record. A test that cares about a partial record has to compare the bytes instead.
std::vector<CostRecord> TableRecords(const std::string& bytes) {
  std::vector<CostRecord> records;
  for (std::size_t at = 0; at + kCostRecordSize <= bytes.size(); at += kCostRecordSize) {
    CostRecord r;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), &r);
    records.push_back(r);
  }
  return records;
}

// The two creators write the same two texts in opposite fields, so the header tells which of them
// made the table. Each golden is 31 + 31 + 12 = 74 bytes, the last 12 being two rates of zero.
const std::string kBatchHeaderGolden =
    CountedBytes("1.200 ml", 30) + CountedBytes("Marts 10, 1998", 30) + std::string(12, '\0');
const std::string kInteractiveHeaderGolden =
    CountedBytes("Marts 10, 1998", 30) + CountedBytes("1.200 ml", 30) + std::string(12, '\0');

TEST(CostRecordTest, GoldenBytesAndRoundTrip) {
  const CostRecord record = Entry("Hub", "2:236/100.0", 0.5, 0.25);
  // The rates are 6-byte reals with the exponent byte first, biased by 129, and a zero mantissa
  // standing for 1.0: 0x80 gives 2^(128-129) = 0.5 and 0x7F gives 0.25. The explicit length 6 is
  // needed because the literals contain zero bytes, at which a plain conversion would stop.
  const std::string golden = CountedBytes("Hub", 30) + CountedBytes("2:236/100.0", 30) +
                             std::string("\x80\0\0\0\0\0", 6) + std::string("\x7F\0\0\0\0\0", 6);
  ASSERT_EQ(golden.size(), kCostRecordSize);
  EXPECT_EQ(CostRecordBytes(record), golden);
  const std::vector<CostRecord> back = TableRecords(golden);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].systemName, "Hub");
  EXPECT_EQ(back[0].nodeKey, "2:236/100.0");
  EXPECT_EQ(back[0].dayRate, 0.5);
  EXPECT_EQ(back[0].nightRate, 0.25);
  EXPECT_EQ(CostRecordBytes(back[0]), golden);
}

class CostTableTest : public ScreenTest {
 protected:
  // Changes the file and nothing else. Once a lookup has read the table, a test that writes it
  // again must call CheckCostTableAtNextLookup, ForgetCostTableIndex or ResetCostTable, or let the
  // clock pass the interval, before it can count on the new records.
  void WriteTable(const std::vector<CostRecord>& records) {
    dir->Write("DIALFEE.SET", TableBytes(records));
  }
  std::vector<CostRecord> Table() const { return TableRecords(dir->Read("DIALFEE.SET")); }
  static constexpr double kNotFound = -1;
  /// The day rate the table holds for the call, kNotFound when it holds none.
  double DayRateOf(const HistoryRecord& call) const {
    // A lookup that finds nothing leaves the caller's rates as they were, so the value put in
    // beforehand comes back as the sign of a miss.
    Rates rates{kNotFound, kNotFound};
    fixtures::LookUp(call, TableCreator::kBatch, &rates);
    return rates.day;
  }
};

TEST_F(CostTableTest, BatchLookupCreatesTheTableWithItsHeader) {
  // Starting values that no table here holds: finding 7 and 8 again afterwards shows that a miss
  // writes neither rate.
  Rates rates{7, 8};
  EXPECT_FALSE(fixtures::LookUp(Call(2, 236, 100, 0), TableCreator::kBatch, &rates));
  EXPECT_EQ(dir->Read("DIALFEE.SET"), kBatchHeaderGolden);
  EXPECT_EQ(rates.day, 7);
  EXPECT_EQ(rates.night, 8);
}

TEST_F(CostTableTest, RegistrationWithoutPromptCreatesTheTableAndAppendsRatesZero) {
  // One key waits in the queue. A prompt would take it, so a count still at 1 after the
  // registration shows that none was opened.
  Keys("9");
  const Rates rates = RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kNone);
  EXPECT_EQ(rates.day, 0);
  EXPECT_EQ(rates.night, 0);
  EXPECT_EQ(KeysLeft(), 1u);  // nothing asked
  EXPECT_EQ(OpenWindowCount(), 0);
  // Even without a prompt, a registration creates the table with the interactive header, not the
  // one a batch lookup writes.
  const std::string expected = kInteractiveHeaderGolden + CountedBytes("Hub of Net 236", 30) +
                               CountedBytes("2:236/100.0", 30) + std::string(12, '\0');
  EXPECT_EQ(dir->Read("DIALFEE.SET"), expected);
}

TEST_F(CostTableTest, TableIsFoundWithoutRegardToCase) {
  dir->Write("dialfee.set", TableBytes({Entry("Hub", "2:236/100.0", 1, 0.5)}));
  Rates rates;
  EXPECT_TRUE(fixtures::LookUp(Call(2, 236, 100, 0), TableCreator::kBatch, &rates));
  EXPECT_EQ(rates.day, 1);
  // A lookup that had missed the lower-case file would have created a second table under the
  // upper-case name.
  EXPECT_FALSE(dir->Exists("DIALFEE.SET"));
}

TEST_F(CostTableTest, RegistrationWindowAndDayFieldStartingAtTheLastRate) {
  WriteTable({Entry("Older", "1:1/1.0", 3, 1), Entry("Last", "1:1/2.0", 0.5, 0.2)});
  // No keys: the run stops in the day field, leaving the window on the screen.
  EXPECT_EQ(ExitStatusOf([] { RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk); }), 1);
  // CP437 characters 201 and 188 are the upper left and lower right corners of a double-line
  // frame, so the window spans columns 5 to 76 and rows 5 to 20.
  EXPECT_EQ(CellAt(5, 5).ch, 201);
  EXPECT_EQ(CellAt(76, 20).ch, 188);
  EXPECT_EQ(Text(30, 5, 21), " Register BBS System ");
  EXPECT_EQ(Fore(30, 5), 15);
  EXPECT_EQ(Back(30, 5), 1);
  const std::string notFound = "2:236/100.0 was not for in the list";
  // Centred lines start at column 40 less half their length, rounded down: 35 characters start at
  // 40 - 17 = 23, and the 27 of the title below at 40 - 13 = 27.
  EXPECT_EQ(Text(40 - 35 / 2, 7, 35), notFound);
  EXPECT_EQ(Fore(40 - 35 / 2, 7), 7);
  EXPECT_EQ(Text(8, 9, 50), "In order to make a correct calculation you have to");
  EXPECT_EQ(Text(8, 10, 46), "save the day time and night time cost per min.");
  EXPECT_EQ(Text(8, 12, 54), "Enter cost for the BBS with the nodenumber 2:236/100.0");
  EXPECT_EQ(Fore(8, 12), 7);
  const std::string title = "Hub of Net 236  2:236/100.0";
  EXPECT_EQ(Text(40 - 27 / 2, 13, 27), title);
  EXPECT_EQ(Fore(40 - 27 / 2, 13), 15);
  EXPECT_EQ(Text(37, 14, 6), "Aarhus");
  EXPECT_EQ(Fore(37, 14), 7);
  EXPECT_EQ(Text(8, 16, 14), "Day Time Cost ");
  EXPECT_EQ(Fore(8, 16), 15);
  // The offer is the day rate of the table's last record, 0.5, not the 3 of the one before it.
  // Character 0xFA, the middle dot of CP437, fills the field up to its six cells.
  EXPECT_EQ(Text(25, 16, 6), "0.50\xFA\xFA");
  EXPECT_EQ(Fore(25, 16), 0);
  EXPECT_EQ(Back(25, 16), 7);
  // The night label stays blank until the day field has been left, since the night offer depends
  // on the day rate entered.
  EXPECT_EQ(Text(8, 18, 16), std::string(16, ' '));
  EXPECT_EQ(Table().size(), 3u);  // nothing appended before the rates are in
}

TEST_F(CostTableTest, NightFieldOffersHalfTheDayRate) {
  WriteTable({});
  // The keys end after the day field's Enter, so the run stops in the night field and leaves it on
  // the screen to be looked at.
  Keys("2\r");
  EXPECT_EQ(ExitStatusOf([] { RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk); }), 1);
  EXPECT_EQ(Text(25, 16, 6), "2.00\xFA\xFA");
  EXPECT_EQ(Text(8, 18, 16), "Night Time Cost ");
  EXPECT_EQ(Fore(8, 18), 15);
  EXPECT_EQ(Text(25, 18, 6), "1.00\xFA\xFA");
  EXPECT_EQ(Fore(25, 18), 0);
  EXPECT_EQ(Back(25, 18), 7);
}

TEST_F(CostTableTest, EnteredRatesAreAppendedAndPriceTheCall) {
  WriteTable({});
  // The 2 and the first Enter set the day rate; the second Enter accepts the night rate offered, 2
  // / 2 = 1.
  Keys("2\r\r");
  Rates rates = RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 2);
  EXPECT_EQ(rates.night, 1);
  EXPECT_EQ(OpenWindowCount(), 0);
  const std::vector<CostRecord> table = Table();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].systemName, "Hub of Net 236");
  EXPECT_EQ(table[1].nodeKey, "2:236/100.0");
  EXPECT_EQ(table[1].dayRate, 2);
  EXPECT_EQ(table[1].nightRate, 1);
  // The next call to the system finds it without asking.
  rates = Rates{};
  EXPECT_TRUE(fixtures::LookUp(Call(2, 236, 100, 0), TableCreator::kInteractive, &rates));
  EXPECT_EQ(rates.day, 2);
  EXPECT_EQ(rates.night, 1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(Table().size(), 2u);
}

TEST_F(CostTableTest, RetypedDayRateReplacesTheOfferedOne) {
  WriteTable({Entry("Last", "1:1/2.0", 0.5, 0.2)});
  // Four backspaces remove the four characters of the offered 0.50 before the 3 is typed. The
  // night offer then follows the typed rate, 3 / 2 = 1.5, and not the day rate first offered.
  Keys("\b\b\b\b3\r\r");
  const Rates rates = RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 3);
  EXPECT_EQ(rates.night, 1.5);
  EXPECT_EQ(Table().back().dayRate, 3);
}

TEST_F(CostTableTest, EscKeepsTheOfferedRates) {
  WriteTable({Entry("Last", "1:1/2.0", 0.5, 0.2)});
  // One Esc for each field. Esc does not cancel the registration: the record is still appended
  // with the rates on offer. The night rate is half the offered day rate, 0.25, not the 0.2 of the
  // last record.
  Keys("\x1b\x1b");
  const Rates rates = RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 0.5);
  EXPECT_EQ(rates.night, 0.25);
  const std::vector<CostRecord> table = Table();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].dayRate, 0.5);
  EXPECT_EQ(table[2].nightRate, 0.25);
}

TEST_F(CostTableTest, RegistrationsFollowOneAnotherInTheTable) {
  WriteTable({});
  Keys("\x1b\x1b");  // header only: the day field starts at 0
  Rates rates = RegisterSystem(Call(2, 236, 1, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 0);
  EXPECT_EQ(rates.night, 0);
  // Enter stores the typed day rate of 4, and Esc in the night field keeps the offer of 4 / 2 = 2.
  Keys("4\r\x1b");
  rates = RegisterSystem(Call(2, 236, 2, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 4);
  EXPECT_EQ(rates.night, 2);
  Keys("\x1b\x1b");  // starts at the day rate just registered
  rates = RegisterSystem(Call(2, 236, 3, 0), RatePrompt::kAsk);
  EXPECT_EQ(rates.day, 4);
  EXPECT_EQ(rates.night, 2);
  const std::vector<CostRecord> table = Table();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].nodeKey, "2:236/1.0");
  EXPECT_EQ(table[2].nodeKey, "2:236/2.0");
  EXPECT_EQ(table[3].nodeKey, "2:236/3.0");
  EXPECT_EQ(table[3].dayRate, 4);
}

TEST_F(CostTableTest, PointIsPartOfTheKey) {
  WriteTable({Entry("Point Seven", "2:236/100.7", 1, 0.5)});
  Rates rates;
  EXPECT_FALSE(fixtures::LookUp(Call(2, 236, 100, 0), TableCreator::kBatch, &rates));
  // Still the zero of a fresh Rates: the record of point 7 must not price a call to point 0 of the
  // same node.
  EXPECT_EQ(rates.day, 0);
  EXPECT_TRUE(fixtures::LookUp(Call(2, 236, 100, 7), TableCreator::kBatch, &rates));
  EXPECT_EQ(rates.day, 1);
  EXPECT_EQ(rates.night, 0.5);
}

TEST_F(CostTableTest, FirstMatchWinsAndOnlyExactKeysMatch) {
  // The near misses stand in front of the true key on purpose. A match that overlooked a leading
  // zero, a trailing blank or an absent point would answer 9, 8 or 7, and one that let the later
  // record win would answer 3.
  WriteTable({Entry("Padded", "02:236/100.0", 9, 9), Entry("Blank", "2:236/100.0 ", 8, 8),
              Entry("Short", "2:236/100", 7, 7), Entry("First", "2:236/100.0", 1, 0.5),
              Entry("Second", "2:236/100.0", 3, 1.5)});
  Rates rates;
  EXPECT_TRUE(fixtures::LookUp(Call(2, 236, 100, 0), TableCreator::kBatch, &rates));
  EXPECT_EQ(rates.day, 1);
  EXPECT_EQ(rates.night, 0.5);
}

// The lowest and the highest numbers are keys like any other, the first record winning.
TEST_F(CostTableTest, KeysOfTheLowestAndHighestNumbers) {
  const std::string highest = "65535:65535/65535.65535";
  WriteTable({Entry("Zero", "0:0/0.0", 0.5, 0.25), Entry("Top", highest, 2, 1),
              Entry("Top again", highest, 4, 3), Entry("Below", "65535:65535/65535.65534", 8, 6)});
  // The last case has the numbers of the "Below" record with node and point exchanged. It must be
  // a miss, which shows that each number keeps its own place in the key even at the top of the
  // 16-bit range.
  const struct {
    HistoryRecord call;
    double day;
  } cases[] = {
      {Call(0, 0, 0, 0), 0.5},
      {Call(65535, 65535, 65535, 65535), 2},
      {Call(65535, 65535, 65535, 65534), 8},
      {Call(65535, 65535, 65534, 65535), kNotFound},
  };
  for (int pass = 0; pass < 2; ++pass) {  // out of line at a check, then inline
    for (const auto& c : cases) EXPECT_EQ(DayRateOf(c.call), c.day) << NodeKey(c.call);
  }
}

TEST_F(CostTableTest, ChangesByAnotherProgramAreSeenByTheNextPass) {
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.5)});
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 1);

  // Replaced (a new file under the name).
  ASSERT_EQ(ReplaceFileAtomically("DIALFEE.SET", TableBytes({Entry("Hub", "2:236/100.0", 2, 1)})),
            0);
  // Makes the next lookup look at the file at once. Without it the lookup may answer from the
  // index it already has until the check interval has passed.
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 2);

  // Appended to.
  dir->Write("DIALFEE.SET",
             TableBytes({Entry("Hub", "2:236/100.0", 2, 1), Entry("New", "2:236/5.0", 6, 3)}));
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 5, 0)), 6);

  // Rewritten in place, same size and inode, a little later.
  usleep(30000);
  const std::string rewritten =
      TableBytes({Entry("Hub", "2:236/100.0", 4, 2), Entry("New", "2:236/5.0", 6, 3)});
  {
    // Mode r+b neither truncates nor replaces the file, so its size and inode stay and its time
    // stamps are what tells the change. The wait above lets the new stamp differ from the old one
    // where the file system keeps time in coarse steps.
    std::FILE* f = std::fopen("DIALFEE.SET", "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(rewritten.data(), 1, rewritten.size(), f);
    std::fclose(f);
  }
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 4);
}

// A negative rate (only a hand edit gives one) prices as stored; the record is named once in
// a run, by its number as the editor counts it (the header is 1) and its node, also when the
// table is read again; a table full of them gets one more line, not a line each.
TEST_F(CostTableTest, NegativeRatesPriceAsStoredAndAreNamedOncePerRun) {
  // Taking the messages also empties the list, so each call gives just the lines added since the
  // one before.
  const auto closingLines = [] {
    std::string lines;
    for (const std::string& line : TakeClosingMessages()) lines += line + "\n";
    return lines;
  };
  // Throws away whatever was noted before this test, so that the comparison below sees its own
  // lines alone.
  TakeClosingMessages();
  WriteTable({Entry("Hub", "2:236/100.0", 2, 1), Entry("Minus", "2:236/5.0", -1.5, 1),
              Entry("Night", "2:236/6.0", 0.5, -0.25), Entry("Odd key", "2:236/7", -3, -3)});
  // The records are named when the table is read, not when a call is priced from them: records 4
  // and 5 appear below though no call here asks for them. The key of record 5 has no point, so no
  // call could match it.
  EXPECT_EQ(DayRateOf(Call(2, 236, 5, 0)), -1.5);
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 2);
  EXPECT_EQ(closingLines(),
            "dialfee: DIALFEE.SET record 3 (2:236/5.0) holds a negative rate (day -1.50, night "
            "1.00), used as it stands\n"
            "dialfee: DIALFEE.SET record 4 (2:236/6.0) holds a negative rate (day 0.50, night "
            "-0.25), used as it stands\n"
            "dialfee: DIALFEE.SET record 5 (2:236/7) holds a negative rate (day -3.00, night "
            "-3.00), used as it stands\n");
  // Read again after a change: the records named already are not named again.
  usleep(30000);
  // "Minus" is again record 3 with the same negative rate and stays unmentioned; "Hub" has turned
  // negative and is the one new line.
  WriteTable({Entry("Hub", "2:236/100.0", -2, 1), Entry("Minus", "2:236/5.0", -1.5, 1)});
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), -2);
  EXPECT_EQ(closingLines(),
            "dialfee: DIALFEE.SET record 2 (2:236/100.0) holds a negative rate (day -2.00, night "
            "1.00), used as it stands\n");

  // Also clears the memory of which records have been named, so the count for the full table
  // starts from nothing.
  ResetCostTable();
  std::vector<CostRecord> many;
  for (int n = 1; n <= 30; ++n)
    many.push_back(Entry("S", "2:236/" + std::to_string(n) + ".0", -1, -1));
  WriteTable(many);
  EXPECT_EQ(DayRateOf(Call(2, 236, 30, 0)), -1);
  const std::string lines = closingLines();
  // Ten named records and the closing line make 11. With the header as record 1, node n is record
  // n + 1, so the tenth and last one named is record 11, node 10.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 11) << lines;
  EXPECT_NE(lines.find("record 11 (2:236/10.0)"), std::string::npos) << lines;
  EXPECT_TRUE(lines.ends_with("dialfee: DIALFEE.SET: more records hold a negative rate\n"))
      << lines;
}

// The time the replaced clock gives, in nanoseconds; it moves when a test adds to it. The value
// carries over from one test to the next, so a test that depends on its start sets it first.
std::int64_t fakeNow = 0;
std::int64_t FakeNow() { return fakeNow; }
constexpr std::int64_t kMs = 1'000'000;

TEST_F(CostTableTest, ChangeDuringAPassIsSeenWithinTenMilliseconds) {
  TestOs().time.coarseClock = FakeNow;
  fakeNow = 5 * kMs;
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.5)});
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 1);
  ASSERT_EQ(ReplaceFileAtomically("DIALFEE.SET", TableBytes({Entry("Hub", "2:236/100.0", 2, 1)})),
            0);
  // Before the interval has passed the table is not looked at, however many lookups.
  fakeNow += 9 * kMs;
  for (int i = 0; i < 500; ++i) ASSERT_EQ(DayRateOf(Call(2, 236, 100, 0)), 1) << i;
  // Once it has, the change is seen within a few lookups.
  fakeNow += 1 * kMs;
  // Starts at 1 to count the lookup in the loop's condition as well. The bound of 100 leaves room
  // for a clock that is read once in a few dozen lookups, and the limit of 1000 ends the loop if
  // the change is never seen.
  int lookups = 1;
  while (DayRateOf(Call(2, 236, 100, 0)) == 1 && lookups < 1000) ++lookups;
  EXPECT_LE(lookups, 100);
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 2);

  // Deleted: created again with its header once the interval has passed.
  ASSERT_EQ(unlink("DIALFEE.SET"), 0);
  // Another full interval has to pass, because the lookups above have just checked the file at the
  // present time.
  fakeNow += 10 * kMs;
  lookups = 1;
  while (DayRateOf(Call(2, 236, 100, 0)) == 2 && lookups < 1000) ++lookups;
  EXPECT_LE(lookups, 100);
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), kNotFound);
  EXPECT_EQ(dir->Read("DIALFEE.SET"), kBatchHeaderGolden);
}

TEST_F(CostTableTest, RegistrationSeesTheTableAsItIsNow) {
  TestOs().time.coarseClock = FakeNow;
  WriteTable({Entry("Last", "1:1/2.0", 0.5, 0.2)});
  EXPECT_EQ(DayRateOf(Call(1, 1, 2, 0)), 0.5);
  // Changed by another program just before the prompt, the clock standing still.
  ASSERT_EQ(ReplaceFileAtomically("DIALFEE.SET", TableBytes({Entry("Last", "1:1/2.0", 0.75, 0.2)})),
            0);
  Keys("\x1b\x1b");
  const Rates rates = RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kAsk);
  // With the clock standing still, a plain lookup could still answer 0.5. The offer of 0.75 shows
  // that a registration reads the file itself instead of relying on the interval.
  EXPECT_EQ(rates.day, 0.75);
  const std::vector<CostRecord> table = Table();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].dayRate, 0.75);
  // The appended record is found at once, without the clock moving or a check being asked for.
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 0.75);
}

TEST_F(CostTableTest, DeletedTableIsCreatedAgainByTheNextPass) {
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.5)});
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 1);
  ASSERT_EQ(unlink("DIALFEE.SET"), 0);
  CheckCostTableAtNextLookup();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), kNotFound);
  EXPECT_EQ(dir->Read("DIALFEE.SET"), kBatchHeaderGolden);

  // No check is asked for after this second deletion: the registration has to notice by itself
  // that the file is gone.
  ASSERT_EQ(unlink("DIALFEE.SET"), 0);
  RegisterSystem(Call(2, 236, 100, 0), RatePrompt::kNone);
  const std::vector<CostRecord> table = Table();
  ASSERT_EQ(table.size(), 2u);
  // The date in the name field marks the interactive header, so it was the registration that
  // created this table and not a lookup.
  EXPECT_EQ(table[0].systemName, "Marts 10, 1998");
  EXPECT_EQ(table[1].nodeKey, "2:236/100.0");
}

TEST_F(CostTableTest, TableEndingInAPartialRecordIsAReadError) {
  const std::string table = TableBytes({Entry("Hub", "2:236/100.0", 1, 0.5)});
  // The whole table is 2 * 74 = 148 bytes. The sizes lie on either side of the record boundaries:
  // a single byte, one short of the first record, one past it, and one short of the second.
  for (std::size_t size : {std::size_t{1}, std::size_t{73}, std::size_t{75}, std::size_t{147}}) {
    // Drops the index of the round before, so that the next lookup has to read the file just
    // written.
    ForgetCostTableIndex();
    dir->Write("DIALFEE.SET", table.substr(0, size));
    EXPECT_EQ(ExitStatusOf([this] { DayRateOf(Call(2, 236, 100, 0)); }), kReadError) << size;
  }
  ForgetCostTableIndex();
  dir->Write("DIALFEE.SET", "");  // an empty table holds no system
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), kNotFound);
}

TEST_F(CostTableTest, ARegistrationThatFailsHalfWrittenIsCutOffAgain) {
  const std::string table = TableBytes({Entry("Hub", "2:236/100.0", 1, 0.5)});
  dir->Write("DIALFEE.SET", table);
  // 30 bytes reach the disk, then the device fails.
  static int writes = 0;
  // Set here as well because a static keeps its value when the test is run again in the same
  // process.
  writes = 0;
  // The first call writes 30 of the record's 74 bytes and reports that short count. The writer
  // then tries the rest and gets EIO, which makes the two calls counted below.
  TestOs().files.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
    if (writes++ == 0) return ::write(fd, data, size < 30 ? size : 30);
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(ExitStatusOf([] { RegisterSystem(Call(2, 236, 1, 0), RatePrompt::kNone); }),
            kWriteError);
  TestOs().files.write = nullptr;
  EXPECT_EQ(writes, 2);
  // The 30 bytes must be gone again. Left in place they would make the file 178 bytes long, no
  // whole number of records, and the next read of the table would end in a read error.
  EXPECT_EQ(dir->Read("DIALFEE.SET"), table);
  ForgetCostTableIndex();
  EXPECT_EQ(DayRateOf(Call(2, 236, 100, 0)), 1);
}

// The plain scan from record 0 that the index must agree with.
bool ScanTable(const std::vector<CostRecord>& table, const HistoryRecord& call, double* day,
               double* night) {
  // Keys are compared as text, so a key with a leading zero or a trailing blank matches no call.
  // On a miss both outputs stay untouched, as a lookup leaves its rates, which lets the test
  // compare the two from the same start of -1.
  const std::string key = NodeKey(call);
  for (const CostRecord& r : table) {
    if (r.nodeKey == key) {
      *day = r.dayRate;
      *night = r.nightRate;
      return true;
    }
  }
  return false;
}

// The index answers as a scan of the file would, also when another program replaces the
// table during the pass: from about 10 ms after the change on (the clock is read every few
// dozen lookups, here 10 us apart), as a scan of the new table.
TEST_F(CostTableTest, IndexAgreesWithAPlainScan) {
  TestOs().time.coarseClock = FakeNow;
  fakeNow = 0;
  // The same seed in every run gives the same tables and calls, so a failure can be repeated.
  std::mt19937 random(1998);
  auto small = [&random](int n) { return static_cast<std::uint16_t>(random() % n); };
  std::vector<CostRecord> table;
  // Record 0 carries a real node key here. A scan from record 0 would find it, so the index must
  // not skip the header's place.
  table.push_back(Entry("Header as a system", "1:1/1.0", 0.125, 0.0625));
  for (int i = 0; i < 300; ++i) {
    HistoryRecord r = Call(small(3), small(4), small(8), small(2));
    std::string key = NodeKey(r);
    // These keys get a leading zero, and those below a trailing blank, so no call may find them.
    // The remaining 269 records share at most 3 * 4 * 8 * 2 = 192 keys, so repeats are certain,
    // and the rates, different for each i, show which record answered.
    if (i % 17 == 0) key = std::string("0").append(key);
    if (i % 23 == 0) key += " ";
    table.push_back(Entry(std::string("S").append(std::to_string(i)), key, i + 0.5, i + 0.25));
  }
  // Writes the records without a header in front, unlike WriteTable, so that the first entry
  // really is record 0.
  auto write = [this](const std::vector<CostRecord>& records) {
    std::string bytes;
    for (const CostRecord& r : records) bytes += CostRecordBytes(r);
    dir->Write("DIALFEE.SET", bytes);
  };
  write(table);
  // The other program's table: some rates changed, some systems dropped, new ones in front.
  std::vector<CostRecord> changed;
  // Drawn from a wider range of nodes and points than the old table, so they can bring in new keys
  // as well as hide old records of the same key behind them. Rates from 1000 up cannot be mistaken
  // for old ones.
  for (int i = 0; i < 40; ++i) {
    changed.push_back(
        Entry("New", NodeKey(Call(small(3), small(4), small(9), small(3))), 1000 + i, 500 + i));
  }
  for (const CostRecord& r : table) {
    if (small(5) == 0) continue;
    CostRecord copy = r;
    if (small(3) == 0) copy.dayRate += 0.5;
    changed.push_back(copy);
  }
  // At 10 us a lookup the test covers 30 ms. The table changes at lookup 1234, and the new one is
  // required 11 ms, or 1100 lookups, later: from lookup 2334 on, which leaves 666 lookups to check
  // it.
  constexpr int kLookups = 3000;
  constexpr int kChangeAt = 1234;
  constexpr std::int64_t kStep = kMs / 100;
  std::int64_t changedAt = -1;
  bool seenNew = false;
  CheckCostTableAtNextLookup();
  for (int i = 0; i < kLookups; ++i) {
    if (i == kChangeAt) {
      write(changed);
      changedAt = fakeNow;
    }
    // Nodes up to 8 and points up to 2 go past the old table's 7 and 1, so some calls are sure
    // misses there.
    const HistoryRecord call = Call(small(3), small(4), small(9), small(3));
    Rates rates{-1, -1};
    const bool found = fixtures::LookUp(call, TableCreator::kBatch, &rates);
    double oldDay = -1, oldNight = -1, newDay = -1, newNight = -1;
    const bool oldFound = ScanTable(table, call, &oldDay, &oldNight);
    const bool newFound = ScanTable(changed, call, &newDay, &newNight);
    // Where both tables hold the same answer for a call, asOld and asNew are both true, and that
    // lookup says nothing about which table was read.
    const bool asOld = found == oldFound && rates.day == oldDay && rates.night == oldNight;
    const bool asNew = found == newFound && rates.day == newDay && rates.night == newNight;
    // Three phases: before the change only the old answer will do; within 11 ms of it either will;
    // after that, or once the new table has shown itself, only the new one. The extra 1 ms over
    // the interval allows for the clock being read once in a few dozen lookups.
    if (changedAt < 0) {
      ASSERT_TRUE(asOld) << NodeKey(call) << " at lookup " << i;
    } else if (fakeNow - changedAt >= 11 * kMs || seenNew) {
      ASSERT_TRUE(asNew) << NodeKey(call) << " at lookup " << i;
    } else {
      ASSERT_TRUE(asOld || asNew) << NodeKey(call) << " at lookup " << i;
    }
    // An answer that fits the new table and not the old one proves the switch. From then on an old
    // answer fails, so the index may not go back.
    seenNew = seenNew || (asNew && !asOld);
    fakeNow += kStep;
  }
  EXPECT_TRUE(seenNew);
}

// A table held in memory answers as a scan from its first record would: the first record of a
// key, keys in canonical form only, the highest key there is, and none in an empty table.
TEST(HeldRatesTest, FindsTheFirstRecordOfACanonicalKey) {
  // The header's key is no node key, and "2:236/0200.0" is not in canonical form, so a search for
  // node 200 must find nothing.
  const std::vector<CostRecord> records = {
      Entry("Header", "1.200 ml", 0, 0),
      Entry("First", "2:236/100.0", 1, 0.5),
      Entry("Second", "2:236/100.0", 9, 9),
      Entry("Padded", "2:236/0200.0", 7, 7),
      Entry("Top", "65535:65535/65535.65535", 3, 1.5),
      Entry("Top again", "65535:65535/65535.65535", 8, 8),
      Entry("Zero", "0:0/0.0", 4, 2),
  };
  const HeldRates held(records);
  const HeldRates empty(std::vector<CostRecord>{});
  struct Case {
    NodeNumbers numbers;
    bool found;
    Rates rates;
  } cases[] = {
      {{2, 236, 100, 0}, true, {1, 0.5}},
      {{2, 236, 200, 0}, false, {}},
      {{65535, 65535, 65535, 65535}, true, {3, 1.5}},
      {{0, 0, 0, 0}, true, {4, 2}},
      {{2, 236, 100, 1}, false, {}},
  };
  for (const Case& c : cases) {
    const std::string key = std::to_string(c.numbers.zone) + ":" + std::to_string(c.numbers.net) +
                            "/" + std::to_string(c.numbers.node) + "." +
                            std::to_string(c.numbers.point);
    const Rates* rates = held.Find(c.numbers);
    // Must be an ASSERT: it ends the test before a null result could be read through below.
    ASSERT_EQ(rates != nullptr, c.found) << key;
    if (c.found) {
      EXPECT_EQ(rates->day, c.rates.day) << key;
      EXPECT_EQ(rates->night, c.rates.night) << key;
    }
    EXPECT_EQ(empty.Find(c.numbers), nullptr) << key;
  }
}

// Thousands of keys of few different numbers, so that many share a slot and repeat: every
// lookup as the scan finds it.
TEST(HeldRatesTest, ManyKeysAsTheScanFindsThem) {
  std::mt19937 random(28);
  const auto small = [&random](int n) { return static_cast<std::uint16_t>(random() % n); };
  std::vector<CostRecord> records;
  // 3000 records share at most 3 * 5 * 40 * 4 = 2400 keys, so at least 600 repeat an earlier one.
  // Each has its own rates, so an answer from a later record of the same key is noticed.
  for (int i = 0; i < 3000; ++i) {
    const std::string key = std::to_string(small(3)) + ":" + std::to_string(small(5)) + "/" +
                            std::to_string(small(40)) + "." + std::to_string(small(4));
    records.push_back(Entry("S", key, i, i / 2.0));
  }
  const HeldRates held(records);
  for (int i = 0; i < 2000; ++i) {
    // Each range is one wider than that of the records, so zone 3, net 5, node 40 or point 4 gives
    // a sure miss.
    const NodeNumbers numbers{small(4), small(6), small(41), small(5)};
    std::optional<Rates> expected;
    NodeNumbers parsed;
    for (const CostRecord& record : records) {
      if (ParseNodeKey(record.nodeKey.View(), &parsed) && parsed == numbers) {
        expected = Rates{record.dayRate, record.nightRate};
        // Stops at the first match, the record that Find has to agree with.
        break;
      }
    }
    const Rates* found = held.Find(numbers);
    ASSERT_EQ(found != nullptr, expected.has_value()) << i;
    if (found != nullptr) {
      EXPECT_EQ(found->day, expected->day) << i;
      EXPECT_EQ(found->night, expected->night) << i;
    }
  }
}

}  // namespace
