// The batch pass over the history on several threads. Workers claim parts of the file in
// order, read each at its offset into a buffer of their own and price it against the cost
// table as it stood at the pass's start; the calling thread takes the parts in file order
// and makes what depends on the records before them: the charge sums in record order, the
// rates carried to a call whose system the table lacks, the listing of such calls, the mail
// days and dates. Every result is the one of the pass on one thread, to the last bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "calc/billing.h"

/// What the workers note of each record besides its charge, seconds and flags.
enum class PartDetail {
  kTotals,   ///< the pass's totals only
  kSystems,  ///< the position of the record's system in the frozen index (PartCalls::system)
  kDays,     ///< the record's sent and received bytes
  kCalls,    ///< the record's rate, and the rows of its records (PartPass::rows)
};

/// The flags of a record of a part.
enum PartFlag : std::uint8_t {
  kPartCounted = 1,    ///< the filter counts it
  kPartDayCall = 2,    ///< priced as a day call
  kPartMissing = 4,    ///< its system is not in the table
  kPartIsCall = 8,     ///< counted as a call: every counted record but the pass's first
  kPartInPeriod = 16,  ///< its date lies in the pass's period (PartPass)
  kPartNewDate = 32,   ///< the first record of its part, or its date differs from the one before
  kPartCarried = 64,   ///< missing before any call of its part was found (the engine's own)
};

/// One part as the pass priced it, in file order: every array holds records entries, the
/// charges final (the rates carried over included).
struct PartCalls {
  std::int64_t first = 0;  ///< the index of its first record in the file
  std::int64_t records = 0;
  const std::uint8_t* bytes = nullptr;  ///< the records as read, kHistoryRecordSize each
  const std::uint8_t* flags = nullptr;  ///< PartFlag
  const double* charge = nullptr;
  const std::uint32_t* seconds = nullptr;
  /// kSystems: the slot of the system's rates in the frozen index (FrozenRates::Position),
  /// -1 for a system the slots do not hold (missing, or the one key kept beside them).
  const std::int32_t* system = nullptr;
  std::size_t systemSlots = 0;         ///< kSystems: the positions lie below it
  const std::int32_t* sent = nullptr;  ///< kDays
  const std::int32_t* received = nullptr;
  /// kCalls: the rate of each record's call, and the rows the worker wrote: those of the
  /// records from rowsFrom to rowsTo that the filter counts and the period holds, text
  /// textSize characters long. The rows before rowsFrom (missing calls whose rates the
  /// parts before give) and from rowsTo (the text had no more room) are left to the sink.
  const double* rate = nullptr;
  const char* text = nullptr;
  std::size_t textSize = 0;
  std::int64_t rowsFrom = 0;
  std::int64_t rowsTo = 0;
};

/// Told of the parts in file order on the calling thread, each once it is priced.
class PartSink {
 public:
  virtual ~PartSink() = default;
  virtual void Take(const PartCalls& part) = 0;
};

/// kCalls: writes the row of a priced record on a worker's thread.
class PartRowWriter {
 public:
  virtual ~PartRowWriter() = default;
  /// Writes the row at at, which has room for PartRows::longestRow characters; returns its
  /// end.
  virtual char* Write(const PricedCall& call, char* at) = 0;
  /// Readies what the row of a call to node needs, a few rows before it is written.
  virtual void Prefetch(const NodeNumbers& node) { (void)node; }
};

/// kCalls: the writers of the workers' rows, one for each worker.
class PartRows {
 public:
  virtual ~PartRows() = default;
  /// A writer used by the calling worker only; called on its thread.
  virtual std::unique_ptr<PartRowWriter> NewWriter() = 0;
  std::size_t longestRow = 0;
  std::size_t textRoom = 0;  ///< the characters of a part's rows, longestRow at least
};

/// How a pass is shared out.
struct PartPass {
  int workers = 0;  ///< none: the pass on one thread
  std::int64_t partRecords = 0;
  PartDetail detail = PartDetail::kTotals;
  /// kRegister: Calculate's pass. The workers price against the table frozen at the start;
  /// the calling thread prices every record the frozen table lacked again on the live table
  /// through CallBilling (the first call of a system registers it, its later calls find the
  /// rates entered), in record order, and its charge replaces the worker's.
  RateSource source = RateSource::kCarryOver;
  /// The period of kPartInPeriod, by DateOrder, both ends included.
  std::uint64_t periodFrom = 0;
  std::uint64_t periodTo = ~std::uint64_t{0};
  PartRows* rows = nullptr;  ///< kCalls: what writes the rows
};

/// The workers of a pass over records history records where the run may use
/// usableProcessors: none below two processors or for a history of a few parts; otherwise
/// one less than the processors, at most a few.
PartPass PartPassFor(std::int64_t records, int usableProcessors);

/// PriceCalls of pass.source's pass (kCarryOver, or kRegister) shared out as pass says, from
/// the reader's first record (opened, nothing read yet); the sink, when given, is told of
/// every part, and the bar follows the parts. False, with nothing read, where the pass has
/// no workers, the table is missing (the pass on one thread creates it at its first lookup)
/// or no worker could be started. A failed read or a file that ends in a partial record is
/// the unexpected file error the pass on one thread raises, after the parts before it.
bool PriceCallsInParts(HistoryReader* reader, const RecordFilter& filter, ProgressBar* bar,
                       const PartPass& pass, PartSink* sink, PricedCalls* priced);
