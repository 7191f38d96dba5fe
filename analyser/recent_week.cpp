// The recent-week table over the title frame.
#include "analyser/recent_week.h"

#include <string>

#include "analyser/chart_frame.h"
#include "core/calendar.h"
#include "core/convert.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

// Left columns of the slots within one half of the table. They are 12 apart, so a value longer
// than 11 characters would run into the next slot.
constexpr int kSlotColumns[4] = {27, 39, 51, 63};

// A slot becomes dated when RecentWeekCounter::Add counts a record into it; until then its date
// fields are 0 and must not be shown.
std::string SlotDateText(const DaySlot& slot) {
  if (!slot.dated) return "n/a";
  return DateText(slot.day, slot.month, slot.year);
}

// Positions are those of the whole screen, not of the window: the title goes to row 1, above the
// window's top row 3.
void DrawLayout() {
  OpenWindow(5, 3, 76, 22, kBlack, kLightGrey, kSingleFrame);
  PutCentred(1, kLightBlue, kBlack, " Mail Activities of recent week ");
  // The first value rows of the two halves. DrawSlots uses the same 6 and 13, so both places must
  // change together.
  for (int top : {6, 13}) {
    PutText(7, top, kBlue, kLightGrey, "Number of calls");
    PutText(7, top + 1, kBlue, kLightGrey, "Bytes sent");
    PutText(7, top + 2, kBlue, kLightGrey, "Bytes received");
    PutText(7, top + 3, kBlue, kLightGrey, "Online time (min)");
  }
  for (int y : {5, 12}) PutText(7, y, kBlue, kLightGrey, CharRun(68, cp437::kHorizontalSingle));
  PutText(6, 10, kBlack, kLightGrey, std::string(70, '-'));
}

// Slots 0 to 3 fill the upper half and 4 to 7 the lower. Slot 5 gets column 39 and top 13: its
// date goes to row 11, above the rule in row 12, and its values to rows 13 to 16. A slot without a
// day still shows zeros under "n/a".
void DrawSlots(const RecentWeek& slots) {
  for (int i = 0; i < 8; ++i) {
    const DaySlot& slot = slots[static_cast<std::size_t>(i)];
    const int x = kSlotColumns[i % 4];
    const int top = i < 4 ? 6 : 13;
    PutText(x, top - 2, kBlue, kLightGrey, SlotDateText(slot));
    PutText(x, top, kBlack, kLightGrey, RealText(slot.calls, 0));
    PutText(x, top + 1, kBlack, kLightGrey, RealText(slot.sentBytes, 0));
    PutText(x, top + 2, kBlack, kLightGrey, RealText(slot.receivedBytes, 0));
    PutText(x, top + 3, kBlack, kLightGrey, RealText(slot.onlineSeconds / 60, 1));
  }
}

// Totals and averages cover the eight slots, not the whole history. The averages divide by the
// days that hold calls, so calendar days without a call do not lower them.
void DrawSummary(const RecentWeek& slots, int days) {
  DaySlot total;
  for (const DaySlot& slot : slots) {
    total.calls += slot.calls;
    total.sentBytes += slot.sentBytes;
    total.receivedBytes += slot.receivedBytes;
    total.onlineSeconds += slot.onlineSeconds;
  }
  // Zero days give 0 instead of a division by zero.
  const auto perDay = [days](double sum) { return days > 0 ? sum / days : 0; };
  PutText(6, 17, kBlack, kLightGrey, CharRun(70, cp437::kHorizontalSingle));
  BlankArea(6, 18, 75, 21, kBlue, kBlue);
  PutText(33, 18, kWhite, kBlue, RealText(perDay(total.calls), 1));
  PutText(33, 19, kWhite, kBlue, RealText(perDay(total.sentBytes), 0));
  PutText(33, 20, kWhite, kBlue, RealText(perDay(total.receivedBytes), 0));
  PutText(33, 21, kWhite, kBlue, RealText(perDay(total.onlineSeconds) / 60, 1));
  // The first four labels belong to the averages and the last four to the totals, each in the
  // order of rows 18 to 21; the loop below pairs them by index.
  const char* labels[] = {"Average Calls ..........", "Average Bytes Sent .....",
                          "Average Bytes Received .", "Average Online Time ....",
                          "Total Calls...........",   "Total Bytes Sent .....",
                          "Total Bytes Received .",   "Total Online Time ...."};
  for (int i = 0; i < 4; ++i) {
    PutText(7, 18 + i, kLightGrey, kBlue, labels[i]);
    PutText(42, 18 + i, kLightGrey, kBlue, labels[4 + i]);
  }
  PutText(65, 18, kWhite, kBlue, RealText(total.calls, 0));
  PutText(65, 19, kWhite, kBlue, RealText(total.sentBytes, 0));
  PutText(65, 20, kWhite, kBlue, RealText(total.receivedBytes, 0));
  PutText(65, 21, kWhite, kBlue, RealText(total.onlineSeconds / 60, 1));
}

// Clears rows 7 to 17 of the layout that is already drawn and writes the message there; the label
// in row 6 stays above it.
void DrawTooFew(std::int64_t records) {
  BlankArea(6, 7, 74, 17, kLightGrey, kLightGrey);
  PutCentred(8, kRed, kLightGrey, "Not abel to run this feature!");
  PutCentred(10, kRed, kLightGrey, "\"OUTBOUND.HIS\"");
  PutCentred(11, kRed, kLightGrey, "must contain minimum 10 records");
  PutCentred(12, kRed, kLightGrey, "to run this feature");
  PutCentred(14, kBlack, kLightGrey, "Your \"OUTBOUND.HIS\" contains");
  PutCentred(15, kBlack, kLightGrey, "only " + IntText(records) + " records");
}

}  // namespace

void RecentWeekCounter::Add(const HistoryRecord& record) {
  if (!started_) {
    started_ = true;
    currentDay_ = record.day;
    return;
  }
  if (record.day != currentDay_) {
    // Copies from the oldest slot upwards, so each day is read before it is overwritten. Slot 7
    // then still holds the previous day and has to be emptied, or the new day would add to its
    // sums.
    for (std::size_t i = 0; i + 1 < slots_.size(); ++i) slots_[i] = slots_[i + 1];
    slots_.back() = DaySlot{};
    currentDay_ = record.day;
  }
  DaySlot& slot = slots_.back();
  slot.dated = true;
  // Rewritten for each record, since only the day of the month separates slots: calls on 5 March
  // followed directly by calls on 5 April share a slot, which then shows April.
  slot.day = record.day;
  slot.month = record.month;
  slot.year = record.year;
  slot.calls += 1;
  slot.sentBytes += record.sentBytes;
  slot.receivedBytes += record.receivedBytes;
  slot.onlineSeconds += record.secondsOnline;
}

int RecentWeekCounter::DaysShown() const {
  int days = 0;
  // Runs down to slot 0 without stopping, so the lowest dated slot decides: with slots 5 to 7
  // dated the last assignment is 8 - 5 = 3. A first day with a single record leaves its slot
  // undated and is not counted.
  for (int i = 7; i >= 0; --i) {
    if (slots_[static_cast<std::size_t>(i)].dated) days = 8 - i;
  }
  return days;
}

void ShowRecentWeek() {
  CursorOff();
  // The title frame comes first because the table's window is drawn over it.
  DrawTitleFrame();
  TheRunState().analyserPick = kAnalyserRecentWeek;
  DrawLayout();

  HistoryReader reader;
  // The record count decides between table and message before any record is read. It includes the
  // first record, which Add does not count.
  const std::int64_t records = OpenHistoryForTool(&reader, HistoryFilePath());
  if (records < kMinimumRecords) {
    reader.Close();
    DrawTooFew(records);
  } else {
    RecentWeekCounter week;
    HistoryRecord record;
    while (reader.Next(&record)) week.Add(record);
    reader.Close();
    DrawSlots(week.slots());
    DrawSummary(week.slots(), week.DaysShown());
  }
  FlushKeys();
  WaitForKey();
  FlushKeys();
  // Closes the window that DrawLayout opened, after the table as well as after the message.
  CloseWindow();
}
