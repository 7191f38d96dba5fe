// DIALFEE.SET lookups. The table is read into an index keyed by the four node numbers, so
// each call costs a hash probe while the results stay those of reading the table from its
// first record: the first record of a key wins, a record we append is found by the next
// call. The index is checked against the file (one stat) at the first lookup of a pass,
// before and after every registration prompt, and otherwise at most once every 10 ms of a
// coarse monotonic clock: a table replaced, changed or deleted by another program is read
// again (or created again) within 10 ms, without a system call per lookup.
#include "costtable/cost_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <vector>

#include "core/block_reader.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/real48.h"
#include "core/version.h"
#include "costtable/cost_table_lock.h"
#include "run/run_state.h"
#include "screen/fields.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t kNodeKeyOffset = Counted<30>::kDiskSize;
constexpr std::size_t kDayRateOffset = kNodeKeyOffset + Counted<30>::kDiskSize;
constexpr std::size_t kNightRateOffset = kDayRateOffset + 6;
static_assert(kNightRateOffset + 6 == kCostRecordSize, "a cost record is 74 bytes");

constexpr double kHighestRate = 999999;
/// Records with a negative rate named on standard error in one run, at most; a table full of
/// them gets one more line instead of a line each.
constexpr std::size_t kNegativeRatesNamed = 10;
/// Longest time between two checks of the index against the file during a pass.
constexpr std::int64_t kCheckIntervalNs = 10'000'000;

/// Nanoseconds of the coarse monotonic clock (a read costs nanoseconds, no system call).
std::int64_t CoarseNow() { return Os().time->CoarseNanoseconds(); }

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  long ctimeSeconds = 0;
  long ctimeNanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity id;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.size = info.st_size;
  id.mtimeSeconds = static_cast<long>(info.st_mtim.tv_sec);
  id.mtimeNanoseconds = info.st_mtim.tv_nsec;
  id.ctimeSeconds = static_cast<long>(info.st_ctim.tv_sec);
  id.ctimeNanoseconds = info.st_ctim.tv_nsec;
  return id;
}

// The header record, created whole or not at all: a full disk never leaves a table without
// its header (which later runs would take for a system).
void CreateTable(const std::string& path, TableCreator creator) {
  std::uint8_t bytes[kCostRecordSize];
  EncodeCostRecord(CostTableHeader(creator), bytes);
  const std::string_view header(reinterpret_cast<const char*>(bytes), sizeof bytes);
  if (const int code = CreateFileWhole(path, header); code != 0) {
    UnexpectedFileError(code, path, "cannot be created: " + ErrnoText(errno));
  }
}

/// Lookups answered from the index between two readings of the clock: a few dozen lookups
/// take well under a microsecond, and the clock read costs as much as a lookup.
constexpr int kLookupsPerClockRead = 64;

class CostIndex {
 public:
  /// Makes the index agree with the file, creating a missing file first. Unless a check is
  /// due (CheckAtNextLookup, or the interval passed) a valid index is taken as it stands.
  void Refresh(TableCreator creator) {
    Refresh(creator, CoarseNow());
    TheRateIndex().lookupsInLine = valid_ && !checkDue_ ? kLookupsPerClockRead : 0;
  }

  void CheckAtNextLookup() {
    checkDue_ = true;
    TheRateIndex().lookupsInLine = 0;
  }

  const Rates* Find(std::uint64_t key) const {
    if (key == RateIndex::kNoKey) return holdsNoKey_ ? &noKeyRates_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask_) {
      const RateIndex::Slot& slot = slots_[i];
      if (slot.key == key) return &slot.rates;
      if (slot.key == RateIndex::kNoKey) return nullptr;
    }
  }

  FrozenRates Frozen() const {
    FrozenRates frozen;
    frozen.slots = slots_.empty() ? nullptr : slots_.data();
    frozen.mask = mask_;
    frozen.shift = shift_;
    frozen.noKeyRates = holdsNoKey_ ? &noKeyRates_ : nullptr;
    return frozen;
  }

  /// The day rate of the table's last record; 0 for a table without records.
  double LastDayRate() const { return records_ == 0 ? 0 : last_.day; }

  /// Appends record at the end of the file and to the index.
  void Append(const CostRecord& record, const NodeNumbers& numbers) {
    std::uint8_t bytes[kCostRecordSize];
    EncodeCostRecord(record, bytes);
    int fd = -1;
    if (const int code = OpenRegularFile(path_, O_WRONLY | O_APPEND, &fd); code != 0) {
      UnexpectedFileError(code, path_, OpenFailureReason(path_, code));
    }
    // A record that cannot be written whole (a full disk) is cut off again before the error
    // ends the run, so that the table stays a whole number of records.
    struct stat before {};
    const bool sized = fstat(fd, &before) == 0;
    if (!sized ||
        !WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)) ||
        fsync(fd) != 0) {
      const int err = errno;
      if (sized && ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done here; the size check of the next run reports the rest.
      }
      ::close(fd);
      CostTableFileError(err, kWriteError, path_, "cannot be written");
    }
    struct stat info {};
    const bool statted = fstat(fd, &info) == 0;
    if (::close(fd) != 0) CostTableFileError(errno, kWriteError, path_, "cannot be written");
    // Extend the index only when the file is the one indexed plus this record; anything
    // else (a change by another program during the prompt) is read again next time.
    const FileIdentity after = statted ? IdentityOf(info) : FileIdentity{};
    if (!valid_ || !statted || after.device != identity_.device || after.inode != identity_.inode ||
        after.size != identity_.size + static_cast<off_t>(kCostRecordSize)) {
      Invalidate();
      return;
    }
    CostRecord stored;
    DecodeCostRecord(bytes, &stored);
    Add({stored.dayRate, stored.nightRate}, PackedNodeNumbers(numbers));
    identity_ = after;
    checkedAt_ = CoarseNow();
  }

  /// Start-up state: Forget, and no record named yet.
  void Reset() {
    Forget();
    namedNegative_.clear();
  }

  void Forget() {
    Invalidate();
    slots_.clear();
    mask_ = 0;
    shift_ = 63;
    keys_ = 0;
    records_ = 0;
    holdsNoKey_ = false;
    Publish();
  }

 private:
  void Refresh(TableCreator creator, std::int64_t now) {
    if (valid_ && !checkDue_ && now - checkedAt_ < kCheckIntervalNs) return;
    checkDue_ = false;
    struct stat info {};
    const bool same = valid_ && stat(path_.c_str(), &info) == 0 && IdentityOf(info) == identity_;
    checkedAt_ = CoarseNow();
    if (same) return;
    Invalidate();
    path_ = ResolvePath(kCostTableFileName);
    if (stat(path_.c_str(), &info) != 0) {
      // Under the table's lock, so that an import creating the table is not raced. Without
      // the lock the header is still created whole, and only where no table has appeared.
      const CostTableLock lock;
      if (stat(path_.c_str(), &info) != 0) CreateTable(path_, creator);
    }
    Rebuild();
  }

  void Invalidate() {
    valid_ = false;
    TheRateIndex().lookupsInLine = 0;
  }

  std::size_t SlotOf(std::uint64_t key) const {
    return static_cast<std::size_t>((key * RateIndex::kMultiplier) >> shift_);
  }

  /// A key already held keeps its first record's rates.
  void Index(std::uint64_t key, const Rates& rates) {
    if (key == RateIndex::kNoKey) {
      if (!holdsNoKey_) noKeyRates_ = rates;
      holdsNoKey_ = true;
      return;
    }
    if (4 * (keys_ + 1) > mask_ + 1) Grow(4 * (keys_ + 1));
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask_) {
      RateIndex::Slot& slot = slots_[i];
      if (slot.key == RateIndex::kNoKey) {
        slot = {key, rates};
        ++keys_;
        return;
      }
      if (slot.key == key) return;
    }
  }

  void Grow(std::size_t atLeast) {
    std::size_t size = 16;
    int bits = 4;
    while (size < atLeast) {
      size *= 2;
      ++bits;
    }
    std::vector<RateIndex::Slot> old = std::move(slots_);
    slots_.assign(size + 1, RateIndex::Slot{});  // the last one stays empty
    mask_ = size - 1;
    shift_ = 64 - bits;
    keys_ = 0;
    for (const RateIndex::Slot& slot : old) {
      if (slot.key != RateIndex::kNoKey) Index(slot.key, slot.rates);
    }
    Publish();
  }

  /// Shows the slots to the inline lookup.
  void Publish() {
    RateIndex& probe = TheRateIndex();
    probe.slots = slots_.empty() ? nullptr : slots_.data();
    probe.mask = mask_;
    probe.shift = shift_;
  }

  /// Counts a record of the table; one whose key is a NodeKey's text is indexed.
  void Add(const Rates& rates, std::optional<std::uint64_t> key) {
    if (key) Index(*key, rates);
    last_ = rates;
    ++records_;
  }

  void Rebuild() {
    Forget();
    struct stat info {};
    const int fd = OpenCostTableFile(path_, &info);
    const auto count = static_cast<std::size_t>(info.st_size) / kCostRecordSize;
    BlockReader reader;
    reader.Adopt(fd, path_);
    Grow(4 * count);
    std::uint8_t bytes[kCostRecordSize];
    CostRecord record;
    NodeNumbers numbers;
    for (std::size_t i = 0; i < count; ++i) {
      if (!reader.ReadExact(bytes, sizeof bytes)) {
        UnexpectedFileError(kReadError, path_, "ends before its last record");
      }
      DecodeCostRecord(bytes, &record);
      // A key that is not a NodeKey's canonical text never matches a call: it takes its
      // place in the record numbering but not in the index.
      const bool indexed = ParseNodeKey(record.nodeKey.View(), &numbers);
      Add({record.dayRate, record.nightRate},
          indexed ? std::optional(PackedNodeNumbers(numbers)) : std::nullopt);
      if (record.dayRate < 0 || record.nightRate < 0) NameNegativeRates(i + 1, record);
    }
    identity_ = IdentityOf(info);
    valid_ = true;
  }

  /// Only a hand edit gives a negative rate (the editor and the prompt take none): the calls
  /// are priced with it as stored, and standard error names the record once in a run, by
  /// its number as the editor counts (the header is 1) and its node, so a cron mail says
  /// where to look.
  void NameNegativeRates(std::size_t number, const CostRecord& record) {
    // Once the line for the rest is out, nothing more is kept: memory stays small whatever
    // the table holds.
    if (namedNegative_.size() > kNegativeRatesNamed) return;
    if (!namedNegative_.insert(number).second) return;
    if (namedNegative_.size() == kNegativeRatesNamed + 1) {
      AddClosingMessage(ProgramMessage("DIALFEE.SET: more records hold a negative rate"));
      return;
    }
    AddClosingMessage(ProgramMessage("DIALFEE.SET record " + std::to_string(number) + " (" +
                                     record.nodeKey.Str() + ") holds a negative rate (day " +
                                     RealText(record.dayRate, 2) + ", night " +
                                     RealText(record.nightRate, 2) + "), used as it stands"));
  }

  std::set<std::size_t> namedNegative_;  ///< numbers of the records named so far in this run
  std::string path_;
  bool valid_ = false;
  bool checkDue_ = false;
  std::int64_t checkedAt_ = 0;  ///< CoarseNow() of the last check against the file
  FileIdentity identity_;
  std::vector<RateIndex::Slot> slots_;
  std::size_t keys_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 63;
  bool holdsNoKey_ = false;  ///< a record keyed 65535:65535/65535.65535, kept beside the slots
  Rates noKeyRates_;
  std::size_t records_ = 0;  ///< records of the table, the header included
  Rates last_;               ///< the rates of the last of them
};

CostIndex theIndex;

CostIndex& TheIndex() { return theIndex; }

void DrawRegistrationWindow(const HistoryRecord& r, const std::string& key) {
  OpenWindow(5, 5, 76, 20, kWhite, kBlue, kDoubleFrame);
  PutCentred(5, kWhite, kBlue, " Register BBS System ");
  PutCentred(7, kLightGrey, kBlue, key + " was not for in the list");
  PutText(8, 9, kLightGrey, kBlue, "In order to make a correct calculation you have to");
  PutText(8, 10, kLightGrey, kBlue, "save the day time and night time cost per min.");
  PutText(8, 12, kLightGrey, kBlue,
          std::string("Enter cost for the BBS with the nodenumber ").append(key));
  PutCentred(13, kWhite, kBlue, r.systemName.Str() + "  " + key);
  PutCentred(14, kLightGrey, kBlue, r.location.View());
}

}  // namespace

void DecodeCostRecord(const std::uint8_t* p, CostRecord* record) {
  record->systemName.Decode(p);
  record->nodeKey.Decode(p + kNodeKeyOffset);
  record->dayRate = Real48ToDouble(p + kDayRateOffset);
  record->nightRate = Real48ToDouble(p + kNightRateOffset);
}

void EncodeCostRecord(const CostRecord& record, std::uint8_t* p) {
  record.systemName.Encode(p);
  record.nodeKey.Encode(p + kNodeKeyOffset);
  DoubleToReal48(record.dayRate, p + kDayRateOffset);
  DoubleToReal48(record.nightRate, p + kNightRateOffset);
}

CostRecord CostTableHeader(TableCreator creator) {
  CostRecord header;
  const bool interactive = creator == TableCreator::kInteractive;
  header.systemName = interactive ? kReleaseDateText : kVersionText;
  header.nodeKey = interactive ? kVersionText : kReleaseDateText;
  return header;
}

RateIndex& TheRateIndex() {
  static RateIndex index;
  return index;
}

HeldRates::HeldRates(const std::vector<CostRecord>& records) {
  std::size_t size = 2;
  shift_ = 63;
  while (size < records.size() * 2) {
    size *= 2;
    --shift_;
  }
  slots_.resize(size);
  mask_ = size - 1;
  NodeNumbers numbers;
  for (const CostRecord& record : records) {
    if (!ParseNodeKey(record.nodeKey.View(), &numbers)) continue;
    const std::uint64_t key = PackedNodeNumbers(numbers);
    const Rates rates{record.dayRate, record.nightRate};
    // The first record of a key holds its rates.
    if (key == RateIndex::kNoKey) {
      if (!holdsNoKey_) noKeyRates_ = rates;
      holdsNoKey_ = true;
      continue;
    }
    for (auto i = static_cast<std::size_t>((key * RateIndex::kMultiplier) >> shift_);;
         i = (i + 1) & mask_) {
      RateIndex::Slot& slot = slots_[i];
      if (slot.key == key) break;
      if (slot.key == RateIndex::kNoKey) {
        slot.key = key;
        slot.rates = rates;
        break;
      }
    }
  }
}

const Rates* RateIndex::LookUpChecked(std::uint64_t key, TableCreator creator) {
  CostIndex& index = TheIndex();
  index.Refresh(creator);
  return index.Find(key);
}

bool FreezeRateIndex(TableCreator creator, FrozenRates* frozen) {
  struct stat info {};
  if (stat(ResolvePath(kCostTableFileName).c_str(), &info) != 0) return false;
  CostIndex& index = TheIndex();
  index.CheckAtNextLookup();
  index.Refresh(creator);
  *frozen = index.Frozen();
  return true;
}

Rates RegisterSystem(const HistoryRecord& record, RatePrompt prompt) {
  CostIndex& index = TheIndex();
  // The table as it is now: the day field offers its last record's rate.
  index.CheckAtNextLookup();
  index.Refresh(TableCreator::kInteractive);
  const std::string key = NodeKey(record);
  DrawRegistrationWindow(record, key);
  Rates rates;
  if (prompt == RatePrompt::kAsk) {
    rates.day = index.LastDayRate();
    PutText(8, 16, kWhite, kBlue, "Day Time Cost ");
    AskReal(25, 16, 6, "", 0, kHighestRate, &rates.day);
    rates.night = rates.day / 2;
    PutText(8, 18, kWhite, kBlue, "Night Time Cost ");
    AskReal(25, 18, 6, "", 0, kHighestRate, &rates.night);
  }
  CostRecord entry;
  entry.systemName = record.systemName.View();
  entry.nodeKey = key;
  entry.dayRate = rates.day;
  entry.nightRate = rates.night;
  {
    // The lock is held for the append only, never across the prompt.
    const CostTableLock lock;
    if (!lock.mayChange()) {
      AddClosingMessage(CostTableBusyMessage(kCostTableLockWaitMs, key + " not registered"));
    } else {
      // Another run may have registered the system meanwhile: its rates stand, and the
      // system is not appended twice.
      index.CheckAtNextLookup();
      index.Refresh(TableCreator::kInteractive);
      const Rates* stored = index.Find(PackedNodeNumbers(NodeNumbersOf(record)));
      if (stored != nullptr) {
        rates = *stored;
      } else {
        index.Append(entry, NodeNumbersOf(record));
      }
    }
  }
  CloseWindow();
  return rates;
}

void CostTableFileError(int err, int fallback, const std::string& path, std::string_view failed) {
  UnexpectedFileError(DosCodeOf(err, fallback), path, std::string(failed) + ": " + ErrnoText(err));
}

int OpenCostTableFile(const std::string& path, struct stat* info) {
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  if (fstat(fd, info) != 0) {
    const int err = errno;
    ::close(fd);
    CostTableFileError(err, kReadError, path, "cannot be read");
  }
  if (info->st_size % static_cast<off_t>(kCostRecordSize) != 0) {
    ::close(fd);
    UnexpectedFileError(kReadError, path, RecordCountReason(info->st_size, kCostRecordSize));
  }
  return fd;
}

void CheckCostTableAtNextLookup() { TheIndex().CheckAtNextLookup(); }

void ForgetCostTableIndex() { TheIndex().Forget(); }

void ResetCostTable() { TheIndex().Reset(); }
