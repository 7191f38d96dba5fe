// Workers claim parts of the history with one counter, read each with pread at its offset
// into one of their own slots (no lock, no shared file position, the bytes stay in the
// worker's cache) and price it; the calling thread takes the parts in order through a ring of
// hand-over entries and gives each slot back to its worker. A side that must wait spins a
// little and then sleeps on a futex word that the other side rings only when someone sleeps.
#include "calc/part_pass.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "core/file_errors.h"
#include "core/os.h"
#include "core/program_messages.h"
#include "run/run_state.h"

namespace {

/// Records of a part: about 200 KB read at once, which stay in the worker's cache while it
/// prices them.
constexpr std::int64_t kPartRecords = 2048;
/// Parts a history must have before workers share it out.
constexpr std::int64_t kLeastParts = 8;
/// Workers at most: beyond them the calling thread's sums set the pace, and the ring of
/// slots would take more memory.
constexpr int kMostWorkers = 6;
/// Slots of the ring per worker.
constexpr int kSlotsPerWorker = 2;
/// Checks of a condition before a side sleeps, some 0.1 ms here: a side that slept is woken
/// late (about as long as a part takes to price), and with both sides waking each other
/// through a ring of few slots, sleeps of 200 checks cost the pass a tenth of its time.
constexpr int kSpins = 4000;
/// The error of a part whose file ends in a partial record.
constexpr int kPartialRecord = -1;
/// A worker's stack: its frames are a few KiB. The C library keeps the stacks of ended
/// threads for the next ones up to a limit that six stacks of the default 8 MiB pass; a
/// stack beyond it is unmapped when its thread is joined, and the unmapping interrupts every
/// processor the pass ran on.
constexpr std::size_t kWorkerStack = std::size_t{512} * 1024;

/// Tells the processor that this thread spins.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

/// A futex word that a side sleeps on until the other side rings it.
class Bell {
 public:
  template <typename Done>
  void WaitUntil(const Done& done) {
    for (int i = 0; i < kSpins; ++i) {
      if (done()) return;
      Relax();
    }
    for (;;) {
      const std::uint32_t seen = rings_.load();
      sleepers_.fetch_add(1);
      if (done()) {
        sleepers_.fetch_sub(1);
        return;
      }
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&rings_), FUTEX_WAIT_PRIVATE, seen,
              nullptr, nullptr, 0);
      sleepers_.fetch_sub(1);
      if (done()) return;
    }
  }
  /// Wakes the sleepers, after the condition they wait for changed.
  void Ring() {
    rings_.fetch_add(1);
    if (sleepers_.load() > 0) {
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&rings_), FUTEX_WAKE_PRIVATE, INT32_MAX,
              nullptr, nullptr, 0);
    }
  }
  bool Sleepers() const { return sleepers_.load() > 0; }

 private:
  std::atomic<std::uint32_t> rings_{0};
  std::atomic<int> sleepers_{0};
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

/// What a worker found in its part besides the records' own results: the sums that no order
/// changes, and what joins the part to the ones before it.
struct PartSums {
  std::int64_t records = 0;  ///< records read
  int error = 0;             ///< errno of a failed read, or kPartialRecord
  bool shortRead = false;    ///< fewer records than asked for: no part follows
  std::int64_t counted = 0;
  std::int64_t firstCounted = -1;  ///< index in the part of its first counted record
  std::int64_t firstFound = 0;     ///< records before its first call found in the table
  std::int64_t missing = 0;
  std::int64_t dayChanges = 0;  ///< between its counted records
  std::uint16_t firstDay = 0;
  std::uint16_t lastDay = 0;
  Date firstDate;
  Date lastDate;  ///< of its last counted record
  std::uint32_t daySeconds = 0;
  std::uint32_t nightSeconds = 0;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  bool found = false;           ///< a call of the part was found in the table
  Rates lastBilled;             ///< the rates its last such call was billed
  std::int64_t dayCharges = 0;  ///< kTotals: entries of Slot::dayCharge
  std::int64_t nightCharges = 0;
  std::int64_t rowsTo = 0;  ///< kCalls: the records up to which the text holds the rows
  std::size_t textSize = 0;
};

struct Slot {
  // Arrays of partRecords entries in the crew's one allocation.
  std::uint8_t* bytes = nullptr;
  std::uint8_t* flags = nullptr;
  double* charge = nullptr;
  std::uint32_t* seconds = nullptr;
  std::int32_t* system = nullptr;
  std::int32_t* sent = nullptr;
  std::int32_t* received = nullptr;
  /// kTotals: the charges of the day calls and of the night calls apart, in record order,
  /// which the calling thread adds up without a branch per record.
  double* dayCharge = nullptr;
  double* nightCharge = nullptr;
  double* rate = nullptr;  ///< kCalls
  char* text = nullptr;    ///< kCalls: PartRows::textRoom characters
  PartSums sums;
  int owner = 0;  ///< the worker that fills it
  /// Its worker's from the part it takes it for until the calling thread is done with that
  /// part; on a line of its own.
  alignas(64) std::atomic<bool> busy{false};
};

/// The rules a worker prices by: CallBilling's for the carry-over pass, on a frozen table.
struct Rules {
  FrozenRates rates;
  RecordFilter filter;
  NightWindow night;
  int negotiation = 0;
  unsigned reducedDay = 0;
  PartDetail detail = PartDetail::kTotals;
  std::uint64_t periodFrom = 0;
  std::uint64_t periodTo = 0;
  PartRows* rows = nullptr;
};

/// Reads count records at record index first into bytes; returns the records read whole and
/// sets *error (0 at a clean end or when all were read).
std::int64_t ReadPart(int fd, std::int64_t first, std::int64_t count, std::uint8_t* bytes,
                      int* error) {
  *error = 0;
  const std::size_t wanted = static_cast<std::size_t>(count) * kHistoryRecordSize;
  const off_t start = static_cast<off_t>(first) * static_cast<off_t>(kHistoryRecordSize);
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n =
        Os().files->ReadAt(fd, bytes + got, wanted - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      break;
    }
    if (n == 0) {
      if (got % kHistoryRecordSize != 0) *error = kPartialRecord;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got / kHistoryRecordSize);
}

/// The little-endian number of n bytes at p.
template <typename T>
T Field(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return static_cast<T>(v);
}

/// Whether the date is the reduced-charge weekday, as CallBilling decides.
[[gnu::cold]] bool ReducedDayOf(const Date& date, unsigned reducedDay) {
  HistoryRecord call;
  call.day = date.day;
  call.month = date.month;
  call.year = date.year;
  return OnReducedDay(call, reducedDay);
}

// The fields are read from the bytes straight into values of the loop (no record between:
// a record's fields stored one by one and read back as one would stall every record), and
// the part's sums stay in values of the loop until its end.
void PricePart(const Rules& rules, Slot* slot) {
  const std::int64_t records = slot->sums.records;
  const FrozenRates rates = rules.rates;
  const RecordFilter filter = rules.filter;
  const NightWindow night = rules.night;
  const int negotiation = rules.negotiation;
  const unsigned reducedDay = rules.reducedDay;
  const std::uint64_t periodFrom = rules.periodFrom;
  const std::uint64_t periodTo = rules.periodTo;
  const bool totals = rules.detail == PartDetail::kTotals;
  const bool systems = rules.detail == PartDetail::kSystems;
  const bool days = rules.detail == PartDetail::kDays;
  const bool calls = rules.detail == PartDetail::kCalls;
  double* const rateOut = slot->rate;
  const std::uint8_t* const in = slot->bytes;
  std::uint8_t* const flagsOut = slot->flags;
  std::uint32_t* const secondsOut = slot->seconds;
  double* const chargeOut = slot->charge;
  double* const dayOut = slot->dayCharge;
  double* const nightOut = slot->nightCharge;
  std::int32_t* const systemOut = slot->system;
  std::int32_t* const sentOut = slot->sent;
  std::int32_t* const receivedOut = slot->received;

  std::uint64_t reducedAsked = ~std::uint64_t{0};
  bool dateIsReduced = false;
  std::uint64_t previousDate = ~std::uint64_t{0};
  bool found = false;
  Rates billed;  // the rates of the part's last call found
  std::int64_t firstFound = records;
  std::int64_t dayAt = 0;
  std::int64_t nightAt = 0;
  std::int64_t counted = 0;
  std::int64_t firstCounted = -1;
  std::int64_t missing = 0;
  std::int64_t dayChanges = 0;
  std::uint64_t firstDate = 0;
  std::uint64_t lastDate = 0;
  std::uint16_t lastDay = 0;
  std::uint32_t daySeconds = 0;
  std::uint32_t nightSeconds = 0;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  for (std::int64_t i = 0; i < records; ++i) {
    const std::uint8_t* p = in + i * kHistoryRecordSize;
    const auto year = Field<std::uint16_t>(p);
    const auto month = Field<std::uint16_t>(p + 2);
    const auto day = Field<std::uint16_t>(p + 4);
    const auto hour = Field<std::uint16_t>(p + 6);
    const auto minute = Field<std::uint16_t>(p + 8);
    const NodeNumbers node{Field<std::uint16_t>(p + 12), Field<std::uint16_t>(p + 14),
                           Field<std::uint16_t>(p + 16), Field<std::uint16_t>(p + 18)};
    const std::uint64_t date = DateOrder(Date{day, month, year});
    std::uint8_t flags = 0;
    if (date != previousDate) flags |= kPartNewDate;
    previousDate = date;
    if (date >= periodFrom && date <= periodTo) flags |= kPartInPeriod;
    if (filter.nodeMode) [[unlikely]] {
      if (!filter.matchable || node.zone != filter.node.zone || node.net != filter.node.net ||
          node.node != filter.node.node) {
        flagsOut[i] = flags;
        continue;
      }
    }
    flags |= kPartCounted | kPartIsCall;
    if (counted == 0) {
      firstCounted = i;
      firstDate = date;
    } else if (day != lastDay) {
      ++dayChanges;
    }
    lastDay = day;
    lastDate = date;
    ++counted;
    CallFacts call;
    call.date = Date{day, month, year};
    call.clockHundredths = hour * 100 + minute;
    call.secondsOnline = Field<std::uint16_t>(p + 90);
    call.receivedBytes = Field<std::int32_t>(p + 92);
    call.sentBytes = Field<std::int32_t>(p + 96);
    Rates charged = billed;
    std::int32_t position = -1;
    if (const Rates* at = rates.LookUp(node)) [[likely]] {
      charged = *at;
      position = rates.Position(at);
      if (date != reducedAsked) {
        reducedAsked = date;
        dateIsReduced = ReducedDayOf(call.date, reducedDay);
      }
      if (dateIsReduced) {
        charged.day = charged.night;
        ++reducedDayCalls;
      }
      if (!found) firstFound = i;
      found = true;
      billed = charged;
    } else {
      flags |= found ? kPartMissing : kPartMissing | kPartCarried;
      ++missing;
    }
    const CallCharge added = ChargeOf(call, charged.day, charged.night, night, negotiation);
    if (added.dayCall) flags |= kPartDayCall;
    daySeconds += added.dayCall ? added.seconds : 0;
    nightSeconds += added.dayCall ? 0 : added.seconds;
    sent += call.sentBytes;
    received += call.receivedBytes;
    flagsOut[i] = flags;
    secondsOut[i] = added.seconds;
    if (totals) {
      dayOut[dayAt] = added.charge;
      nightOut[nightAt] = added.charge;
      dayAt += added.dayCall ? 1 : 0;
      nightAt += added.dayCall ? 0 : 1;
    } else {
      chargeOut[i] = added.charge;
    }
    if (systems) systemOut[i] = position;
    if (calls) rateOut[i] = added.rate;
    if (days) {
      sentOut[i] = call.sentBytes;
      receivedOut[i] = call.receivedBytes;
    }
  }
  const auto dateOf = [](std::uint64_t order) {
    return Date{static_cast<std::uint16_t>(order), static_cast<std::uint16_t>(order >> 16),
                static_cast<std::uint16_t>(order >> 32)};
  };
  PartSums& part = slot->sums;
  part.counted = counted;
  part.firstCounted = firstCounted;
  part.firstFound = firstFound;
  part.missing = missing;
  part.dayChanges = dayChanges;
  part.firstDay = dateOf(firstDate).day;
  part.lastDay = lastDay;
  part.firstDate = dateOf(firstDate);
  part.lastDate = dateOf(lastDate);
  part.daySeconds = daySeconds;
  part.nightSeconds = nightSeconds;
  part.sent = sent;
  part.received = received;
  part.reducedDayCalls = reducedDayCalls;
  part.found = found;
  part.lastBilled = billed;
  part.dayCharges = dayAt;
  part.nightCharges = nightAt;
}

/// Sets up attributes of a worker with a stack of kWorkerStack bytes; false, with nothing to
/// destroy, where they cannot be set (the workers then take the default).
bool WorkerAttributes(pthread_attr_t* attributes) {
  if (pthread_attr_init(attributes) != 0) return false;
  if (pthread_attr_setstacksize(attributes, kWorkerStack) != 0) {
    pthread_attr_destroy(attributes);
    return false;
  }
  return true;
}

/// kCalls: the rows of the part's records from its first call found on, as far as the text
/// has room; the rows before it wait for the rates of the parts before.
void WriteRows(const Rules& rules, std::int64_t first, PartRowWriter* writer, Slot* slot) {
  PartSums& part = slot->sums;
  const std::uint8_t* const flags = slot->flags;
  char* at = slot->text;
  const char* const last = slot->text + (rules.rows->textRoom - rules.rows->longestRow);
  const auto wanted = [flags](std::int64_t i) {
    return (flags[i] & kPartCounted) != 0 && (flags[i] & kPartInPeriod) != 0;
  };
  // A record is decoded a row before its own: its fields are stored by the time the row
  // reads them back whole.
  HistoryRecord wholes[2];
  const auto decode = [&](std::int64_t i) {
    if (i < part.records && wanted(i)) {
      DecodeHistoryRecord(slot->bytes + i * kHistoryRecordSize, &wholes[i & 1]);
    }
  };
  PricedCall call;
  // The pass's first record is no call where the filter counts every record.
  const std::int64_t notCall = first == 0 && !rules.filter.nodeMode ? part.firstCounted : -1;
  // The system of a row a few rows on is looked up first: its texts are then in the cache.
  constexpr std::int64_t kAhead = 8;
  std::int64_t i = std::min(part.firstFound, part.records);
  decode(i);
  for (; i < part.records && at <= last; ++i) {
    if (i + kAhead < part.records) {
      const std::uint8_t* p = slot->bytes + (i + kAhead) * kHistoryRecordSize;
      writer->Prefetch(NodeNumbers{Field<std::uint16_t>(p + 12), Field<std::uint16_t>(p + 14),
                                   Field<std::uint16_t>(p + 16), Field<std::uint16_t>(p + 18)});
    }
    decode(i + 1);
    if (!wanted(i)) continue;
    const std::uint8_t flag = flags[i];
    call.record = &wholes[i & 1];
    call.isCall = (flag & kPartIsCall) != 0 && i != notCall;
    call.missing = (flag & kPartMissing) != 0;
    call.added.dayCall = (flag & kPartDayCall) != 0;
    call.added.seconds = slot->seconds[i];
    call.added.rate = slot->rate[i];
    call.added.charge = slot->charge[i];
    at = writer->Write(call, at);
  }
  part.rowsTo = i;
  part.textSize = static_cast<std::size_t>(at - slot->text);
}

/// The workers and the ring of slots they fill.
class Crew {
 public:
  Crew(int fd, std::int64_t recordCount, const Rules& rules, const PartPass& pass)
      : fd_(fd),
        recordCount_(recordCount),
        rules_(rules),
        partRecords_(pass.partRecords),
        parts_((recordCount + pass.partRecords - 1) / pass.partRecords),
        slots_(static_cast<std::size_t>(kSlotsPerWorker * pass.workers)) {
    // One allocation for the ring, left uninitialised: the workers write every entry the
    // calling thread reads, and the pages are touched first where they are used.
    const auto n = static_cast<std::size_t>(partRecords_);
    const bool totals = rules.detail == PartDetail::kTotals;
    const bool systems = rules.detail == PartDetail::kSystems;
    const bool days = rules.detail == PartDetail::kDays;
    const bool calls = rules.detail == PartDetail::kCalls;
    const auto room = [](std::size_t bytes) { return (bytes + 63) / 64 * 64; };
    const std::size_t perSlot =
        room(n * kHistoryRecordSize) + room(n) + room(n * sizeof(double)) * (totals ? 2 : 1) +
        room(n * sizeof(std::uint32_t)) + (systems ? room(n * sizeof(std::int32_t)) : 0) +
        (days ? 2 * room(n * sizeof(std::int32_t)) : 0) +
        (calls ? room(n * sizeof(double)) + room(rules.rows->textRoom) : 0);
    arena_ = std::make_unique_for_overwrite<std::uint8_t[]>(perSlot * slots_.size() + 64);
    std::uint8_t* at =
        arena_.get() + (64 - reinterpret_cast<std::uintptr_t>(arena_.get()) % 64) % 64;
    const auto take = [&at, &room](std::size_t bytes) {
      std::uint8_t* const taken = at;
      at += room(bytes);
      return taken;
    };
    for (Slot& slot : slots_) {
      slot.bytes = take(n * kHistoryRecordSize);
      slot.flags = take(n);
      slot.seconds = reinterpret_cast<std::uint32_t*>(take(n * sizeof(std::uint32_t)));
      if (totals) {
        slot.dayCharge = reinterpret_cast<double*>(take(n * sizeof(double)));
        slot.nightCharge = reinterpret_cast<double*>(take(n * sizeof(double)));
      } else {
        slot.charge = reinterpret_cast<double*>(take(n * sizeof(double)));
      }
      if (systems) slot.system = reinterpret_cast<std::int32_t*>(take(n * sizeof(std::int32_t)));
      if (days) {
        slot.sent = reinterpret_cast<std::int32_t*>(take(n * sizeof(std::int32_t)));
        slot.received = reinterpret_cast<std::int32_t*>(take(n * sizeof(std::int32_t)));
      }
      if (calls) {
        slot.rate = reinterpret_cast<double*>(take(n * sizeof(double)));
        slot.text = reinterpret_cast<char*>(take(rules.rows->textRoom));
      }
    }
    entries_ = std::make_unique<Entry[]>(slots_.size());
    bells_ = std::make_unique<Bell[]>(static_cast<std::size_t>(pass.workers));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].owner = static_cast<int>(i) / kSlotsPerWorker;
    }
    threads_.reserve(static_cast<std::size_t>(pass.workers));
    pthread_attr_t attributes;
    const bool sized = WorkerAttributes(&attributes);
    for (int i = 0; i < pass.workers; ++i) {
      pthread_t thread{};
      if (pthread_create(&thread, sized ? &attributes : nullptr, &Crew::Work, this) != 0) break;
      threads_.push_back(thread);
    }
    if (sized) pthread_attr_destroy(&attributes);
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() { Stop(); }

  bool started() const { return !threads_.empty(); }
  std::int64_t parts() const { return parts_; }

  /// Part index once a worker has read and priced it; the caller's until Release.
  Slot& Take(std::int64_t index) {
    Entry& entry = EntryOf(index);
    const auto ready = [&entry, index] { return entry.part.load() == index; };
    if (!ready()) consumerBell_.WaitUntil(ready);
    return *entry.slot;
  }
  /// Gives the slot of part index back to its worker (parts are released in order).
  void Release(std::int64_t index, Slot& slot) {
    // Stores and loads of the words a sleeper checks are all sequentially consistent: a
    // side that finds no sleeper after its store is sure to be seen by one that comes.
    consumed_.store(index + 1);
    slot.busy.store(false);
    Bell& owner = bells_[static_cast<std::size_t>(slot.owner)];
    if (owner.Sleepers()) owner.Ring();
  }
  void Stop() {
    if (threads_.empty()) return;
    stop_.store(true);
    for (std::size_t i = 0; i < threads_.size(); ++i) bells_[i].Ring();
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    threads_.clear();
  }

 private:
  /// Where part index is handed over. A part is claimed only with a free slot in hand, so
  /// the parts not yet released, the one claimed included, are never more than the slots:
  /// the entry's part before was taken already.
  struct alignas(64) Entry {
    std::atomic<std::int64_t> part{-1};
    Slot* slot = nullptr;
  };
  Entry& EntryOf(std::int64_t index) {
    return entries_[static_cast<std::size_t>(index % static_cast<std::int64_t>(slots_.size()))];
  }
  /// A free slot of worker's own, or nullptr.
  Slot* FreeSlot(int worker) {
    for (int i = 0; i < kSlotsPerWorker; ++i) {
      Slot& slot = slots_[static_cast<std::size_t>(worker * kSlotsPerWorker + i)];
      if (!slot.busy.load()) return &slot;
    }
    return nullptr;
  }

  static void* Work(void* self) {
    static_cast<Crew*>(self)->Work();
    return nullptr;
  }

  // Each worker fills slots of its own, which stay in its cache from one part to the next.
  void Work() {
    const int worker = workers_.fetch_add(1);
    Bell& bell = bells_[static_cast<std::size_t>(worker)];
    const auto ring = static_cast<std::int64_t>(slots_.size());
    const std::unique_ptr<PartRowWriter> writer =
        rules_.detail == PartDetail::kCalls ? rules_.rows->NewWriter() : nullptr;
    for (;;) {
      Slot* slot = nullptr;
      bell.WaitUntil([&] { return stop_.load() || (slot = FreeSlot(worker)) != nullptr; });
      if (stop_.load()) return;
      const std::int64_t index = next_.fetch_add(1);
      if (index >= parts_) return;
      // Already so but for the order of memory: the entry's part before is taken.
      bell.WaitUntil([&] { return stop_.load() || consumed_.load() > index - ring; });
      if (stop_.load()) return;
      slot->busy.store(true);
      slot->sums = PartSums{};
      const std::int64_t first = index * partRecords_;
      const std::int64_t count = std::min(partRecords_, recordCount_ - first);
      slot->sums.records = ReadPart(fd_, first, count, slot->bytes, &slot->sums.error);
      slot->sums.shortRead = slot->sums.records < count;
      PricePart(rules_, slot);
      if (writer != nullptr) WriteRows(rules_, first, writer.get(), slot);
      Entry& entry = EntryOf(index);
      entry.slot = slot;
      entry.part.store(index);
      if (consumerBell_.Sleepers()) consumerBell_.Ring();
    }
  }

  const int fd_;
  const std::int64_t recordCount_;
  const Rules rules_;
  const std::int64_t partRecords_;
  const std::int64_t parts_;
  std::unique_ptr<std::uint8_t[]> arena_;
  std::vector<Slot> slots_;  ///< kSlotsPerWorker of each worker's, one after the other
  std::unique_ptr<Entry[]> entries_;
  std::unique_ptr<Bell[]> bells_;  ///< each worker's, rung when one of its slots is free
  std::vector<pthread_t> threads_;
  alignas(64) std::atomic<std::int64_t> next_{0};
  alignas(64) std::atomic<std::int64_t> consumed_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> workers_{0};
  alignas(64) Bell consumerBell_;
};

/// The frozen index copied, for workers that look up while the calling thread registers
/// systems: a registration may grow the live index and move its slots.
class OwnRates {
 public:
  FrozenRates Of(const FrozenRates& frozen) {
    FrozenRates own = frozen;
    if (frozen.slots != nullptr) {
      // The slot after the last too: a lookup reads a key's home slot and the next one.
      slots_.assign(frozen.slots, frozen.slots + frozen.slotCount() + 1);
      own.slots = slots_.data();
    }
    if (frozen.noKeyRates != nullptr) {
      noKeyRates_ = *frozen.noKeyRates;
      own.noKeyRates = &noKeyRates_;
    }
    return own;
  }

 private:
  std::vector<RateIndex::Slot> slots_;
  Rates noKeyRates_;
};

/// kRegister: the counted records of the part whose system the frozen table lacked, billed
/// in record order by CallBilling on the live table, as the pass on one thread bills them;
/// their charges replace the workers'. At a prompt the bar shows the records before the
/// call, as on one thread.
void PriceMissingLive(const Rules& rules, std::int64_t first, std::int64_t total,
                      CallBilling* billing, ProgressBar* bar, Slot* slot) {
  const bool totals = rules.detail == PartDetail::kTotals;
  std::int64_t dayAt = 0;
  std::int64_t nightAt = 0;
  HistoryRecord record;
  for (std::int64_t i = 0; i < slot->sums.records; ++i) {
    const std::uint8_t flags = slot->flags[i];
    if ((flags & kPartCounted) == 0) continue;
    const bool day = (flags & kPartDayCall) != 0;
    const std::int64_t at = day ? dayAt++ : nightAt++;
    if ((flags & kPartMissing) == 0) continue;
    const std::uint8_t* bytes = slot->bytes + i * kHistoryRecordSize;
    DecodeHistoryNumbers(bytes, &record);
    const CallFacts call = CallFactsOf(record);
    if (first + i > 0) bar->Update(first + i, total);
    const Rates rates = billing->RatesOf(NodeNumbersOf(record), call.date, bytes);
    const CallCharge added = ChargeOf(call, rates.day, rates.night, rules.night, rules.negotiation);
    if (totals) {
      (day ? slot->dayCharge : slot->nightCharge)[at] = added.charge;
    } else {
      slot->charge[i] = added.charge;
    }
  }
}

double ChargeFor(std::uint32_t seconds, double rate) {
  const double minutes = static_cast<double>(seconds) / 60.0;
  return minutes * rate;
}

}  // namespace

PartPass PartPassFor(std::int64_t records, int usableProcessors) {
  PartPass pass;
  if (usableProcessors < 2 || records < kLeastParts * kPartRecords) return pass;
  pass.workers = std::min(usableProcessors - 1, kMostWorkers);
  pass.partRecords = kPartRecords;
  return pass;
}

bool PriceCallsInParts(HistoryReader* reader, const RecordFilter& filter, ProgressBar* bar,
                       const PartPass& pass, PartSink* sink, PricedCalls* priced) {
  if (pass.workers < 1 || pass.partRecords < 1) return false;
  if (pass.detail == PartDetail::kCalls &&
      (pass.rows == nullptr || pass.rows->textRoom < pass.rows->longestRow)) {
    return false;
  }
  const Settings& settings = TheSettings();
  Rules rules;
  const bool registers = pass.source == RateSource::kRegister;
  if (!FreezeRateIndex(registers ? TableCreator::kInteractive : TableCreator::kBatch,
                       &rules.rates)) {
    return false;
  }
  OwnRates own;
  if (registers) rules.rates = own.Of(rules.rates);
  rules.filter = filter;
  rules.night = NightWindowOf(settings);
  rules.negotiation = settings.negotiationSeconds;
  rules.reducedDay = settings.reducedDay;
  rules.detail = pass.detail;
  rules.periodFrom = pass.periodFrom;
  rules.periodTo = pass.periodTo;
  rules.rows = pass.rows;
  reader->ReadInParts();
  const std::int64_t total = reader->recordCount();
  Crew crew(reader->fd(), total, rules, pass);
  if (!crew.started()) return false;
  std::optional<CallBilling> billing;
  if (registers) billing.emplace(RateSource::kRegister, TheRateIndex(), settings.reducedDay);

  std::int64_t counted = 0;
  std::int64_t mailDays = 0;
  std::uint16_t previousDay = 0;
  Date firstDate;
  Date lastDate;
  std::uint32_t daySeconds = 0;
  std::uint32_t nightSeconds = 0;
  double dayCharge = 0;
  double nightCharge = 0;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  std::int32_t reducedDayCalls = 0;
  Rates carried;  // the rates of the last call found in the table, for a missing one
  std::int64_t done = 0;
  int error = 0;
  const bool totals = pass.detail == PartDetail::kTotals;
  HistoryRecord whole;
  RunState& state = TheRunState();
  for (std::int64_t index = 0; index < crew.parts(); ++index) {
    Slot& slot = crew.Take(index);
    const PartSums& part = slot.sums;
    std::uint8_t* flags = slot.flags;
    if (part.counted > 0) {
      mailDays += part.dayChanges + (part.firstDay != previousDay ? 1 : 0);
      previousDay = part.lastDay;
      if (counted == 0) {
        firstDate = part.firstDate;
        if (!filter.nodeMode) flags[part.firstCounted] &= static_cast<std::uint8_t>(~kPartIsCall);
      }
      if (counted + part.counted >= 2) lastDate = part.lastDate;
    }
    // The calls before the part's first call found take the rates of the last call found
    // before the part.
    std::int64_t carriedDay = 0;
    std::int64_t carriedNight = 0;
    for (std::int64_t i = 0; i < part.firstFound && i < part.records; ++i) {
      if ((flags[i] & kPartCarried) == 0) continue;
      const bool day = (flags[i] & kPartDayCall) != 0;
      const double rate = day ? carried.day : carried.night;
      const double charge = ChargeFor(slot.seconds[i], rate);
      if (slot.rate != nullptr) slot.rate[i] = rate;
      if (totals) {
        (day ? slot.dayCharge[carriedDay++] : slot.nightCharge[carriedNight++]) = charge;
      } else {
        slot.charge[i] = charge;
      }
    }
    if (registers) {
      if (part.missing > 0) {
        PriceMissingLive(rules, index * pass.partRecords, total, &*billing, bar, &slot);
      }
    } else if (part.missing > 0) [[unlikely]] {
      for (std::int64_t i = 0; i < part.records; ++i) {
        if ((flags[i] & kPartMissing) == 0) continue;
        DecodeHistoryRecord(slot.bytes + i * kHistoryRecordSize, &whole);
        ListUnregisteredCall(whole, &state);
      }
    }
    if (totals) {
      const double* days = slot.dayCharge;
      const double* nights = slot.nightCharge;
      for (std::int64_t i = 0; i < part.dayCharges; ++i) dayCharge += days[i];
      for (std::int64_t i = 0; i < part.nightCharges; ++i) nightCharge += nights[i];
    }
    counted += part.counted;
    daySeconds += part.daySeconds;
    nightSeconds += part.nightSeconds;
    sent += part.sent;
    received += part.received;
    reducedDayCalls += part.reducedDayCalls;
    if (part.found) carried = part.lastBilled;
    if (sink != nullptr) {
      PartCalls calls;
      calls.first = index * pass.partRecords;
      calls.records = part.records;
      calls.bytes = slot.bytes;
      calls.flags = flags;
      calls.charge = slot.charge;
      calls.seconds = slot.seconds;
      calls.system = slot.system;
      calls.systemSlots = rules.rates.slotCount();
      calls.sent = slot.sent;
      calls.received = slot.received;
      calls.rate = slot.rate;
      calls.text = slot.text;
      calls.textSize = part.textSize;
      calls.rowsFrom = std::min(part.firstFound, part.records);
      calls.rowsTo = slot.text != nullptr ? part.rowsTo : part.records;
      sink->Take(calls);
    }
    done += part.records;
    bar->Update(done, total);
    error = part.error;
    const bool last = part.shortRead;
    crew.Release(index, slot);
    if (last) break;
  }
  // The workers end before a read error ends the run: nothing of theirs outlives the pass.
  crew.Stop();
  if (error == kPartialRecord) {
    UnexpectedFileError(kReadError, reader->path(), "ends in a partial record");
  } else if (error != 0) {
    UnexpectedFileError(kReadError, reader->path(), "cannot be read: " + ErrnoText(error));
  }

  CalcTotals& t = priced->totals;
  t.callCount = (filter.nodeMode ? 0 : -1) + static_cast<double>(counted);
  t.mailDays = static_cast<double>(mailDays);
  t.daySeconds = daySeconds;
  t.nightSeconds = nightSeconds;
  t.totalSeconds = daySeconds + nightSeconds;
  t.sentTotal = sent;
  t.receivedTotal = received;
  t.dayCharge = dayCharge;
  t.nightCharge = nightCharge;
  t.firstDate = firstDate;
  t.lastDate = lastDate;
  t.recordsCounted = counted;
  t.previousDay = previousDay;
  priced->reducedDayCalls = reducedDayCalls + (registers ? billing->reducedDayCalls() : 0);
  priced->historyRecords = total;
  return true;
}
