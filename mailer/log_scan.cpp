// Counting the mailer's log, with and without a progress display.
#include "mailer/log_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/line_ends.h"
#include "core/line_reader.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "core/processors.h"
#include "run/halt_reason.h"
#include "screen/progress_bar.h"
#include "screen/screen.h"

namespace {

constexpr std::string_view kConnect = "CONNECT";
constexpr std::string_view kBusy = "BUSY";
constexpr std::string_view kNoAnswer = "NO ANSWER";
constexpr std::string_view kVoice = "VOICE";
constexpr std::string_view kHandshakeFailure = "Session handshake failure";
constexpr std::size_t kWordColumn = 12;   // column 13, from 0
constexpr std::size_t kSpeedColumn = 20;  // column 21, from 0
constexpr std::size_t kSpeedLength = 6;
constexpr int kEmptyLogWaitMs = 1000;
// The words begin with different letters: a line can hold one only if its letter at column
// 13 is one of these.
constexpr LineSift kLogSift{kWordColumn, "CBNVS"};

// Whether a speed added on this thread since it was last cleared was no small whole number.
// A sum of small whole numbers is exact, so it is the same in any order and the parts of a
// log can be summed on their own; other speeds are summed in file order.
thread_local bool unevenSpeeds = false;

inline double NotedSpeed(double speed) {
  if (!(std::fabs(speed) < 1048576 && speed == std::trunc(speed))) unevenSpeeds = true;
  return speed;
}

bool WordAt(std::string_view line, std::string_view word) {
  return line.size() >= kWordColumn + word.size() &&
         line.compare(kWordColumn, word.size(), word) == 0;
}

// The connect speed of a CONNECT line (cut to kLogLineLength): the text from column 21 up
// to the character before the line's first "/", at most kSpeedLength characters.
inline void AddSpeed(std::string_view line, LogCounts* counts) {
  const std::size_t slash = line.find('/');
  if (slash != std::string_view::npos && slash > kSpeedColumn) {
    std::string_view speed = line.substr(kSpeedColumn, slash - kSpeedColumn);
    if (speed.size() > kSpeedLength) speed = speed.substr(0, kSpeedLength);
    counts->speedSum += NotedSpeed(TextReal(speed));
  }
}

// The words begin with different letters, so a line holds at most one of them: the letter
// at column 13 picks the one word to compare.
inline void CountLine(std::string_view line, LogCounts* counts) {
  if (line.size() < kWordColumn + kBusy.size()) return;
  switch (line[kWordColumn]) {
    case 'C':
      if (WordAt(line, kConnect)) {
        counts->connectedCalls += 1;
        AddSpeed(line, counts);
      }
      break;
    case 'B':
      if (WordAt(line, kBusy)) counts->failedCalls += 1;
      break;
    case 'N':
      if (WordAt(line, kNoAnswer)) counts->failedCalls += 1;
      break;
    case 'V':
      if (WordAt(line, kVoice)) counts->failedCalls += 1;
      break;
    case 'S':
      if (WordAt(line, kHandshakeFailure)) counts->handshakeFailures += 1;
      break;
    default:
      break;
  }
}

// A run of whole lines, one by one.
void CountRunPlain(const LineRun& run, LogCounts* counts) {
  for (std::size_t word = run.first / 64; word < run.endWord; ++word) {
    for (std::uint64_t bits = run.StartsOfWord(word); bits != 0; bits &= bits - 1) {
      const std::size_t start = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const std::size_t length = std::min(run.EndOf(start) - start, kLogLineLength);
      CountLine(std::string_view(run.text + start, length), counts);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

// The vector count of a run: most lines hold none of the words, and the five words begin
// with five different letters. The reader marks the lines whose letter at column 13 is one
// of them (kLogSift) as it marks the line ends, and only those are compared with their word
// in full.
enum WordIndex : std::uint8_t {
  kConnectWord,
  kBusyWord,
  kNoAnswerWord,
  kVoiceWord,
  kHandshakeWord,
  kWords
};
constexpr std::string_view kWordList[] = {kConnect, kBusy, kNoAnswer, kVoice, kHandshakeFailure};

static_assert(std::ranges::all_of(kWordList,
                                  [](std::string_view word) {
                                    return kLogSift.letters.find(word[0]) != std::string_view::npos;
                                  }),
              "the sift keeps every word's lines");

/// The words by their first letter. The run's first line may begin with any letter: it is
/// compared with the empty entry kWords, whose count is not used.
struct WordTable {
  std::uint8_t byLetter[256] = {};  ///< the word a letter begins; kWords for no word
  std::uint8_t length[kWords + 1] = {};
  alignas(32) char text[kWords + 1][32] = {};  ///< the word, then zeros
  alignas(32) char mask[kWords + 1][32] = {};  ///< 0xFF over the word
};

constexpr WordTable MakeWordTable() {
  WordTable table;
  for (std::uint8_t& word : table.byLetter) word = kWords;
  for (std::uint8_t w = 0; w < kWords; ++w) {
    const std::string_view word = kWordList[w];
    table.byLetter[static_cast<unsigned char>(word[0])] = w;
    table.length[w] = static_cast<std::uint8_t>(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
      table.text[w][i] = word[i];
      table.mask[w][i] = static_cast<char>(0xFF);
    }
  }
  return table;
}

constexpr WordTable kWordTable = MakeWordTable();

// The lines of words [fromWord, endWord) of a run, at most kChunkWords.
constexpr std::size_t kChunkWords = 64;

__attribute__((target("avx2,popcnt,bmi"))) void CountChunkAvx2(const LineRun& run,
                                                               std::size_t fromWord,
                                                               std::size_t endWord,
                                                               LogCounts* counts) {
  static_assert(kWordColumn + 64 <= BlockReader::kPadding,
                "the letters of a block's last word are read past its end");
  const WordTable& table = kWordTable;
  std::int64_t byWord[kWords + 1] = {};
  std::uint32_t connects[kChunkWords * 64];
  std::size_t connected = 0;
  // The lines whose letter at column 13 begins a word (the reader's sift), gathered without
  // a branch for the first two of a word of text (it seldom holds more), then compared.
  std::uint32_t candidates[kChunkWords * 64 + 2];
  std::size_t found = 0;
  const std::size_t firstWord = run.first / 64;
  for (std::size_t w = fromWord; w < endWord; ++w) {
    const std::size_t base = w * 64;
    // Only the words of the run's first start and of its limit hold bits outside it.
    std::uint64_t bits =
        w == firstWord || base + 64 > run.limit ? run.SiftedOfWord(w) : run.siftedBits[w];
    const auto n = static_cast<std::size_t>(std::popcount(bits));
    // Bit 63 set for the count of trailing zeros only: it is never 0, so the compiler
    // takes no branch for a word without lines (half of them), and a slot past n is not used.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    for (std::size_t i = 0; i < 2; ++i) {
      candidates[found + i] = static_cast<std::uint32_t>(base + std::countr_zero(bits | kTop));
      bits &= bits - 1;
    }
    for (std::size_t i = 2; i < n; ++i) {
      candidates[found + i] = static_cast<std::uint32_t>(base + std::countr_zero(bits));
      bits &= bits - 1;
    }
    found += n;
  }
  for (std::size_t i = 0; i < found; ++i) {
    const std::size_t start = candidates[i];
    const char* word = run.text + start + kWordColumn;
    const unsigned which = table.byLetter[static_cast<unsigned char>(*word)];
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word));
    const __m256i differ = _mm256_xor_si256(
        text, _mm256_load_si256(reinterpret_cast<const __m256i*>(table.text[which])));
    const bool same = _mm256_testz_si256(
        differ, _mm256_load_si256(reinterpret_cast<const __m256i*>(table.mask[which])));
    const bool counted = same & run.HoldsAtLeast(start, kWordColumn + table.length[which]);
    byWord[which] += counted;
    connects[connected] = static_cast<std::uint32_t>(start);
    connected += counted & (which == kConnectWord);
  }
  counts->connectedCalls += static_cast<double>(byWord[kConnectWord]);
  counts->failedCalls +=
      static_cast<double>(byWord[kBusyWord] + byWord[kNoAnswerWord] + byWord[kVoiceWord]);
  for (std::int64_t i = 0; i < byWord[kHandshakeWord]; ++i) counts->handshakeFailures += 1;
  // The speeds: the first "/" is nearly always among the first 32 characters, then the
  // speed is a few digits.
  const __m256i slash = _mm256_set1_epi8('/');
  for (std::size_t i = 0; i < connected; ++i) {
    const std::size_t start = connects[i];
    const char* line = run.text + start;
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
    const auto slashes =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(text, slash)));
    const auto stops = slashes | static_cast<std::uint32_t>(run.EndsFrom(start));
    if (stops == 0) {  // neither "/" nor the line's end among them
      const std::size_t length = std::min(run.EndOf(start) - start, kLogLineLength);
      AddSpeed(std::string_view(line, length), counts);
      continue;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(stops));
    if (((slashes >> first) & 1) == 0 || first <= kSpeedColumn) continue;
    const std::size_t length = std::min(first - kSpeedColumn, kSpeedLength);
    std::int64_t value = 0;
    bool digits = true;
    for (std::size_t k = 0; k < length; ++k) {
      const char c = line[kSpeedColumn + k];
      digits = digits & (c >= '0') & (c <= '9');
      value = value * 10 + (c - '0');
    }
    // Digits only: their whole number, as TextReal reads them.
    counts->speedSum += digits
                            ? static_cast<double>(value)
                            : NotedSpeed(TextReal(std::string_view(line + kSpeedColumn, length)));
  }
}

__attribute__((target("avx2,popcnt,bmi"))) void CountRunAvx2(const LineRun& run,
                                                             LogCounts* counts) {
  for (std::size_t w = run.first / 64; w < run.endWord; w += kChunkWords) {
    CountChunkAvx2(run, w, std::min(w + kChunkWords, run.endWord), counts);
  }
}

#endif

void CountRun(const LineRun& run, LogCounts* counts) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) {
    CountRunAvx2(run, counts);
    return;
  }
#endif
  CountRunPlain(run, counts);
}

// Every line left in the log, counted into counts.
void CountLines(LineReader* log, LogCounts* counts) {
  log->SiftLines(kLogSift);
  log->ForEachLineRunOfBits(
      kLogLineLength, [counts](const LineRun& run) { CountRun(run, counts); },
      [counts](std::string_view line) { CountLine(line, counts); });
}

// A part of the log counted, its bytes done kept up for a progress bar; progress() is called
// after each update of them.
template <typename Progress>
void CountPart(LogPartCount* part, Progress progress) {
  unevenSpeeds = false;
  LineReader& log = *part->log;
  LogCounts counts = part->counts;
  log.SiftLines(kLogSift);
  log.ForEachLineRunOfBits(
      kLogLineLength,
      [&](const LineRun& run) {
        CountRun(run, &counts);
        part->done.store(log.BlockOffset() + run.EndOf(run.LastStart()) + 1,
                         std::memory_order_relaxed);
        progress();
      },
      [&](std::string_view line) {
        CountLine(line, &counts);
        part->done.store(log.Position(), std::memory_order_relaxed);
        progress();
      });
  part->counts = counts;
  part->unevenSpeeds = unevenSpeeds;
}

void CountPart(LogPartCount* part) {
  CountPart(part, [] {});
}

void* CountPartThread(void* part) {
  CountPart(static_cast<LogPartCount*>(part));
  return nullptr;
}

// Starts the parts from `from` on, each on a thread of its own; one that gets no thread is counted
// by JoinPartThreads.
void StartPartThreads(LineParts* parts, LogPartCount* counts, int from) {
  for (int i = from; i < parts->count(); ++i) {
    LogPartCount& part = counts[i];
    part.log = &parts->Part(i);
    part.log->KeepReadErrors();
    part.threaded = pthread_create(&part.thread, nullptr, &CountPartThread, &part) == 0;
  }
}

// Waits for the threads of the parts from `from` on and counts those that had none.
void JoinPartThreads(const LineParts& parts, LogPartCount* counts, int from) {
  for (int i = from; i < parts.count(); ++i) {
    LogPartCount& part = counts[i];
    if (part.threaded) {
      pthread_join(part.thread, nullptr);
      part.threaded = false;
    } else {
      CountPart(&part);
    }
  }
}

// The counts of the whole log from those of its parts (their threads joined), as one pass
// in file order counts: parts after one that a Ctrl-Z ended hold no lines, and a part is
// counted again after the parts before it unless its speeds and theirs may be summed in any
// order. A read error of a part that counts ends the program.
LogCounts AddPartCounts(const LineParts& parts, LogPartCount* counts) {
  LogCounts total = counts[0].counts;
  bool inOrder = counts[0].unevenSpeeds;
  for (int i = 0; i < parts.count(); ++i) {
    if (parts.Part(i).readError() != 0) parts.Part(i).EndWithReadError();
    if (i + 1 == parts.count() || !parts.ReadToItsEnd(i)) break;
    LogPartCount& next = counts[i + 1];
    if (!inOrder && !next.unevenSpeeds) {
      total.connectedCalls += next.counts.connectedCalls;
      total.failedCalls += next.counts.failedCalls;
      total.speedSum += next.counts.speedSum;
      total.handshakeFailures += next.counts.handshakeFailures;
      continue;
    }
    // Counted on after the parts before it, here; a read error now ends the program.
    inOrder = true;
    LineReader again;
    if (!parts.Reopen(i + 1, &again)) {
      UnexpectedFileError(kTooManyOpenFiles, parts.name(), "cannot be opened once more");
    }
    CountLines(&again, &total);
  }
  return total;
}

[[noreturn]] void EndWithLine(std::string_view text) {
  ClearScreen();
  ConsoleWriteLine(text);
  EndProcess(0);
}

std::string LogFileName() { return TheSettings().logFile.Str(); }

void EndIfMissing(const std::string& name) {
  if (FileExists(name)) return;
  SayWhyHalted(name);
  EndWithLine(name + " does not exist");
}

void OpenOrHalt(LineReader* log, const std::string& name, std::string_view haltText) {
  if (OpenShared(log, name, kReadDenyNone) == 0) return;
  SayWhyHalted(name);
  EndWithLine(haltText);
}

}  // namespace

void CountLogLine(std::string_view line, LogCounts* counts) { CountLine(line, counts); }

LogCounts ScanLogScreen() {
  LogCounts counts;
  const std::string name = LogFileName();
  EndIfMissing(name);

  OpenWindow(25, 10, 55, 15, kBlack, kLightGrey, kSingleFrame);
  PutCentred(10, Blinking(kRed), kLightGrey, " Wait ");
  PutCentred(12, kRed, kLightGrey, "Analyzing FD log file");
  PutCentred(13, kRed, kLightGrey, name);
  RefreshSoon();

  constexpr std::string_view kHalted = "HALTED - DOS error - No Problem with DIALFEE";
  LineReader log;
  OpenOrHalt(&log, name, kHalted);
  LineParts parts;
  // A log too small to cut is read ahead where that pays.
  if (parts.Cut(&log, ResolvePath(name), LinePartsFor(UsableProcessors(), Caller::kWaits),
                LineParts::kMinimumPartBytes) == 1) {
    log.ReadAhead();
  }

  // One pass: the bar measures the bytes read against the size of the log when it was
  // opened, so no pass before it needs to count the lines.
  OpenWindow(18, 19, 61, 21, kLightGrey, kBlack, kSingleFrame);
  ProgressBar bar(20, 20, kBlue, kBlue);
  const auto size = static_cast<std::int64_t>(log.Size());
  if (log.AtEnd()) {
    RefreshNow();  // the windows stay on screen while the program waits
    Delay(kEmptyLogWaitMs);
  } else {
    // The first part here, under the bar; the others, if the log was cut, beside it.
    LogPartCount partCounts[LineParts::kMaxParts];
    StartPartThreads(&parts, partCounts, 1);
    // The bar follows the runs of lines, a few thousand bytes at a time: far finer than its
    // 40 blocks on a log long enough to watch.
    partCounts[0].log = &log;
    CountPart(&partCounts[0], [&] {
      std::uint64_t done = 0;
      for (int i = 0; i < parts.count(); ++i) {
        done += partCounts[i].done.load(std::memory_order_relaxed);
      }
      bar.Update(static_cast<std::int64_t>(done), size);
    });
    JoinPartThreads(parts, partCounts, 1);
    const LogCounts total = AddPartCounts(parts, partCounts);
    // The end of the lines (the file's, or a Ctrl-Z) is the end of the pass, also when the
    // mailer cut the log meanwhile.
    bar.Update(1, 1);
    log.Close();
    return total;
  }
  log.Close();
  return counts;
}

BackgroundLogScan::~BackgroundLogScan() { Wait(); }

void BackgroundLogScan::Start() {
  const std::string name = LogFileName();
  EndIfMissing(name);

  OpenOrHalt(&log_, name, "HALTED - Dos error - No problems with DIALFEE");
  if (parts_.Cut(&log_, ResolvePath(name), LinePartsFor(UsableProcessors(), Caller::kWorksBeside),
                 LineParts::kMinimumPartBytes) == 1) {
    log_.ReadAhead();
  }
  for (int i = 0; i < LineParts::kMaxParts; ++i) {
    LogPartCount& part = counts_[i];
    part.counts = LogCounts{};
    part.unevenSpeeds = false;
    part.done = 0;
    part.log = i < parts_.count() ? &parts_.Part(i) : nullptr;
  }
  started_ = true;
  if (log_.AtEnd()) {
    Delay(kEmptyLogWaitMs);  // the scan's one wait: at the end before its first line
    return;
  }
  // Past its first read the log is read on threads of its own; a read error is kept for
  // Finish. A part that gets no thread is counted by Finish.
  StartPartThreads(&parts_, counts_, 0);
}

void BackgroundLogScan::Wait() {
  for (LogPartCount& part : counts_) {
    if (part.threaded) pthread_join(part.thread, nullptr);
    part.threaded = false;
  }
}

LogCounts BackgroundLogScan::Finish() {
  if (!started_) return LogCounts{};
  JoinPartThreads(parts_, counts_, 0);
  const LogCounts total = AddPartCounts(parts_, counts_);
  for (int i = 0; i < parts_.count(); ++i) parts_.Part(i).Close();
  started_ = false;
  return total;
}

LogCounts ScanLogBatch() {
  BackgroundLogScan scan;
  scan.Start();
  return scan.Finish();
}
