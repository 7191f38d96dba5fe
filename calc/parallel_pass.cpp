// Workers read parts of the history one after another (one descriptor, read in turn) and price
// them each on its own; the calling thread takes the parts in record order, adds their charges
// one by one in that order, and resolves what depends on the records before a part: the rates
// carried to a part's first calls whose system the table lacks, the mail days, the dates.
#include "calc/parallel_pass.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/dospath.h"
#include "run/run_state.h"

namespace {

/// Records of a part: its bytes and priced calls take about 250 KB.
constexpr std::int64_t kPartRecords = 2048;
/// Parts a pass must have before workers share it out.
constexpr std::int64_t kLeastParts = 8;
/// Workers at most: beyond them the calling thread's adding and the reads set the pace.
constexpr int kMostWorkers = 4;

/// What pricing one record left for the adding thread.
enum : std::uint8_t {
  kCounted = 1,  ///< the filter counts it
  kDayCall = 2,
  kMissing = 4,  ///< its system is not in the table
  kCarried = 8,  ///< missing before any call of its part was found: priced by the adder
};

struct PricedEntry {
  double charge = 0;
  double rate = 0;
  std::uint32_t seconds = 0;
  std::uint8_t flags = 0;
};

/// A part of the history as a worker read and priced it: the calls' charges and seconds,
/// which the adding thread sums in record order, and the sums that no order changes.
struct alignas(64) Part {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::unique_ptr<PricedEntry[]> entries;
  std::int64_t index = -1;  ///< the part of the file it holds once ready
  bool busy = false;        ///< a worker's, or ready for the adding thread
  bool ready = false;
  bool last = false;  ///< no part follows: the records' end, a short file or a failed read
  int error = 0;      ///< a HistoryReader::ReadPart error
  std::int64_t records = 0;

  std::int64_t counted = 0;
  std::int64_t dayChanges = 0;  ///< between its counted records
  std::uint16_t firstDay = 0;
  std::uint16_t lastDay = 0;
  Date firstDate;
  Date lastDate;  ///< of its last counted record
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  bool billed = false;  ///< a call of the part was found in the table
  Rates lastBilled;     ///< the rates its last such call was billed
};

/// The rules a worker prices by: CallBilling's for the carry-over pass, on a frozen table.
struct Rules {
  FrozenRates rates;
  RecordFilter filter;
  NightWindow night;
  int negotiation = 0;
  unsigned reducedDay = 0;
};

// The sums are kept in locals and stored once at the end: the parts lie side by side, and
// a worker's stores into its part would take the cache lines of its neighbours' parts.
void PricePart(const Rules& rules, Part* part) {
  HistoryRecord record;
  std::uint64_t date = ~std::uint64_t{0};
  bool dateIsReduced = false;
  std::int64_t counted = 0;
  std::int64_t dayChanges = 0;
  std::uint16_t firstDay = 0;
  std::uint16_t lastDay = 0;
  Date firstDate;
  Date lastDate;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  bool billed = false;
  Rates lastBilled;
  const std::uint8_t* bytes = part->bytes.get();
  PricedEntry* entries = part->entries.get();
  const std::int64_t records = part->records;
  for (std::int64_t i = 0; i < records; ++i) {
    PricedEntry& entry = entries[i];
    DecodeHistoryNumbers(bytes + i * kHistoryRecordSize, &record);
    if (!rules.filter.Counts(record)) {
      entry.flags = 0;
      continue;
    }
    const CallFacts call = CallFactsOf(record);
    if (counted == 0) {
      firstDate = call.date;
      firstDay = call.date.day;
    } else if (call.date.day != lastDay) {
      ++dayChanges;
    }
    lastDay = call.date.day;
    lastDate = call.date;
    ++counted;
    std::uint8_t flags = kCounted;
    Rates rates = lastBilled;
    if (const Rates* found = rules.rates.LookUp(NodeNumbersOf(record))) {
      rates = *found;
      if (DateOrder(call.date) != date) {
        date = DateOrder(call.date);
        dateIsReduced = OnReducedDay(record, rules.reducedDay);
      }
      if (dateIsReduced) {
        rates.day = rates.night;
        ++reducedDayCalls;
      }
      billed = true;
      lastBilled = rates;
    } else {
      flags |= billed ? kMissing : kMissing | kCarried;
    }
    const CallCharge added = ChargeOf(call, rates.day, rates.night, rules.night, rules.negotiation);
    if (added.dayCall) flags |= kDayCall;
    sent += call.sentBytes;
    received += call.receivedBytes;
    entry.charge = added.charge;
    entry.rate = added.rate;
    entry.seconds = added.seconds;
    entry.flags = flags;
  }
  part->counted = counted;
  part->dayChanges = dayChanges;
  part->firstDay = firstDay;
  part->lastDay = lastDay;
  part->firstDate = firstDate;
  part->lastDate = lastDate;
  part->sent = sent;
  part->received = received;
  part->reducedDayCalls = reducedDayCalls;
  part->billed = billed;
  part->lastBilled = lastBilled;
}

/// The workers and the ring of parts they fill; the ring is handed over under one lock.
/// Reads are made in turn under a lock of their own, in the order of the parts. A side that
/// must wait sleeps until half the ring is ready (the adding thread) or free (a worker), or
/// the reading has ended, so that a wake-up (a system call, and a slow one on a virtual
/// machine) comes every few parts, not with every part.
class Crew {
 public:
  Crew(HistoryReader* reader, const Rules& rules, const PassThreads& threads)
      : reader_(reader), rules_(rules), partRecords_(threads.partRecords) {
    parts_.resize(static_cast<std::size_t>(std::max(kRingParts, 2 * threads.workers)));
    for (Part& part : parts_) {
      part.bytes = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(partRecords_) *
                                                    kHistoryRecordSize);
      part.entries = std::make_unique<PricedEntry[]>(static_cast<std::size_t>(partRecords_));
    }
    free_ = static_cast<int>(parts_.size());
    threads_.reserve(static_cast<std::size_t>(threads.workers));
    for (int i = 0; i < threads.workers; ++i) {
      pthread_t thread{};
      if (pthread_create(&thread, nullptr, &Crew::Work, this) != 0) break;
      threads_.push_back(thread);
    }
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    {
      std::lock_guard<std::mutex> held(lock_);
      stop_ = true;
    }
    workersWake_.notify_all();
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
  }

  bool started() const { return !threads_.empty(); }

  /// Part index once a worker has read and priced it; stays the caller's until Release.
  Part& Take(std::int64_t index) {
    Part& part = parts_[static_cast<std::size_t>(index) % parts_.size()];
    std::unique_lock<std::mutex> held(lock_);
    if (part.ready && part.index == index) return part;
    // Everything read so far is added: workers that wait for a free part may go on.
    if (workersWaiting_ > 0) workersWake_.notify_all();
    while (!(part.ready && part.index == index && (ready_ >= half() || allRead_))) {
      adderWaits_ = true;
      adderWake_.wait(held);
    }
    adderWaits_ = false;
    return part;
  }
  void Release(Part& part) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> held(lock_);
      part.ready = false;
      part.busy = false;
      --ready_;
      ++free_;
      wake = workersWaiting_ > 0 && free_ >= half();
    }
    if (wake) workersWake_.notify_all();
  }

 private:
  /// Parts of the ring at least: with half of them a wake-up.
  static constexpr int kRingParts = 16;

  int half() const { return static_cast<int>(parts_.size() / 2); }

  static void* Work(void* self) {
    static_cast<Crew*>(self)->Work();
    return nullptr;
  }

  void Work() {
    for (;;) {
      Part* part = nullptr;
      {
        // The part is claimed, waited for and read under the read lock, so that parts are
        // read in their order from the one descriptor.
        std::lock_guard<std::mutex> reading(readLock_);
        if (readEnded_) return;
        const std::int64_t index = nextPart_++;
        part = &parts_[static_cast<std::size_t>(index) % parts_.size()];
        {
          std::unique_lock<std::mutex> held(lock_);
          while (!stop_ && part->busy) {
            ++workersWaiting_;
            workersWake_.wait(held);
            --workersWaiting_;
          }
          if (stop_) return;
          part->busy = true;
          part->index = index;
          --free_;
        }
        part->records = reader_->ReadPart(part->bytes.get(), partRecords_, &part->error);
        part->last = part->records < partRecords_ ||
                     reader_->recordsRead() >= reader_->recordCount() || part->error != 0;
        if (part->last) {
          readEnded_ = true;
          std::lock_guard<std::mutex> held(lock_);
          allRead_ = true;
        }
      }
      PricePart(rules_, part);
      bool wake = false;
      {
        std::lock_guard<std::mutex> held(lock_);
        part->ready = true;
        ++ready_;
        wake = adderWaits_ && (ready_ >= half() || allRead_);
      }
      if (wake) adderWake_.notify_one();
    }
  }

  HistoryReader* reader_;
  const Rules rules_;
  const std::int64_t partRecords_;
  std::vector<Part> parts_;
  std::vector<pthread_t> threads_;
  std::mutex lock_;
  std::condition_variable adderWake_;
  std::condition_variable workersWake_;
  bool stop_ = false;
  bool allRead_ = false;  ///< the last part is read
  int ready_ = 0;         ///< parts ready for the adding thread
  int free_ = 0;          ///< parts no worker holds
  bool adderWaits_ = false;
  int workersWaiting_ = 0;
  std::mutex readLock_;
  std::int64_t nextPart_ = 0;
  bool readEnded_ = false;
};

}  // namespace

PassThreads PassThreadsFor(RateSource source, std::int64_t records, int usableProcessors) {
  PassThreads threads;
  if (source != RateSource::kCarryOver || usableProcessors < 2 ||
      records < kLeastParts * kPartRecords) {
    return threads;
  }
  threads.workers = std::min(usableProcessors - 1, kMostWorkers);
  threads.partRecords = kPartRecords;
  return threads;
}

bool PriceCallsInParts(HistoryReader* reader, const RecordFilter& filter, ProgressBar* bar,
                       PassObserver* observer, const PassThreads& threads, PricedCalls* priced) {
  struct stat info {};
  if (threads.workers < 1 || threads.partRecords < 1 ||
      stat(ResolvePath(kCostTableFileName).c_str(), &info) != 0) {
    return false;
  }
  const Settings& settings = TheSettings();
  Rules rules;
  rules.rates = FreezeRateIndex(TableCreator::kBatch);
  rules.filter = filter;
  rules.night = NightWindowOf(settings);
  rules.negotiation = settings.negotiationSeconds;
  rules.reducedDay = settings.reducedDay;
  reader->ReadInParts();
  Crew crew(reader, rules, threads);
  if (!crew.started()) return false;

  const std::int64_t total = reader->recordCount();
  std::int64_t counted = 0;
  std::int64_t mailDays = 0;
  std::uint16_t previousDay = 0;
  Date firstDate;
  Date lastDate;
  DayNightSums<std::uint32_t> sums;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  Rates carried;  // the rates of the last call found in the table, for a missing one
  std::int64_t done = 0;
  HistoryRecord whole;
  int error = 0;
  for (std::int64_t index = 0;; ++index) {
    Part& part = crew.Take(index);
    if (part.counted > 0) {
      mailDays += part.dayChanges + (part.firstDay != previousDay ? 1 : 0);
      previousDay = part.lastDay;
      if (counted == 0) firstDate = part.firstDate;
      if (counted + part.counted >= 2) lastDate = part.lastDate;
    }
    for (std::int64_t i = 0; i < part.records; ++i) {
      const PricedEntry& entry = part.entries[i];
      if ((entry.flags & kCounted) != 0) {
        CallCharge added;
        added.dayCall = (entry.flags & kDayCall) != 0;
        added.seconds = entry.seconds;
        added.rate = entry.rate;
        added.charge = entry.charge;
        if ((entry.flags & kCarried) != 0) [[unlikely]] {
          added.rate = added.dayCall ? carried.day : carried.night;
          added.charge = ChargeFor(added.seconds, added.rate);
        }
        sums.Add(added);
        const bool first = counted == 0;
        ++counted;
        if ((entry.flags & kMissing) != 0 || observer != nullptr) [[unlikely]] {
          DecodeHistoryRecord(part.bytes.get() + i * kHistoryRecordSize, &whole);
          if ((entry.flags & kMissing) != 0) ListUnregisteredCall(whole, &TheRunState());
          if (observer != nullptr) {
            PricedCall call;
            call.record = &whole;
            call.isCall = !first || filter.nodeMode;
            call.missing = (entry.flags & kMissing) != 0;
            call.added = added;
            observer->Priced(call);
          }
        }
      }
      bar->Update(done + i + 1, total);
    }
    done += part.records;
    sent += part.sent;
    received += part.received;
    reducedDayCalls += part.reducedDayCalls;
    if (part.billed) carried = part.lastBilled;
    const bool last = part.last || done >= total;
    error = part.error;
    crew.Release(part);
    if (last) break;
  }
  if (error != 0) reader->EndWithPartError(error);

  CalcTotals& totals = priced->totals;
  totals.callCount = (filter.nodeMode ? 0 : -1) + static_cast<double>(counted);
  totals.mailDays = static_cast<double>(mailDays);
  totals.daySeconds = sums.daySeconds;
  totals.nightSeconds = sums.nightSeconds;
  totals.totalSeconds = sums.daySeconds + sums.nightSeconds;
  totals.sentTotal = sent;
  totals.receivedTotal = received;
  totals.dayCharge = sums.dayCharge;
  totals.nightCharge = sums.nightCharge;
  totals.firstDate = firstDate;
  totals.lastDate = lastDate;
  totals.recordsCounted = counted;
  totals.previousDay = previousDay;
  priced->reducedDayCalls = reducedDayCalls;
  priced->historyRecords = total;
  return true;
}
