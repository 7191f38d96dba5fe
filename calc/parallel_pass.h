// The batch pass over the history on several threads: workers read and price parts of the
// file while the calling thread adds the parts up in record order, so that every sum is the
// one the pass on one thread makes, to the last bit.
#pragma once

#include <cstdint>

#include "calc/billing.h"

/// How a pass is shared out: workers threads that read and price parts of partRecords
/// records; no workers is the pass on the calling thread alone.
struct PassThreads {
  int workers = 0;
  std::int64_t partRecords = 0;
};

/// The threads of a pass over records history records: workers only for a pass that never
/// registers (the batch runs and the exports take the table as it stands), over a history of
/// a few parts or more, where the run may use two processors or more.
PassThreads PassThreadsFor(RateSource source, std::int64_t records, int usableProcessors);

/// PriceCalls of the carry-over pass with the workers given, from the reader's first record
/// (opened, nothing read yet). The table is checked against the file once at the start and
/// not changed during the pass: a system it lacks takes the rates of the call before, in
/// record order, and is listed; the observer and the bar are told of every record in order
/// on the calling thread. False, with nothing read, where the table is missing (the pass on
/// one thread creates it at its first lookup) or no worker could be started.
bool PriceCallsInParts(HistoryReader* reader, const RecordFilter& filter, ProgressBar* bar,
                       PassObserver* observer, const PassThreads& threads, PricedCalls* priced);

/// PriceCalls with the workers given (none: on the calling thread alone); a pass that
/// registers always runs on the calling thread.
PricedCalls PriceCallsOn(const PassThreads& threads, HistoryReader* reader, RateSource source,
                         const RecordFilter& filter, ProgressBar* bar, PassObserver* observer);
