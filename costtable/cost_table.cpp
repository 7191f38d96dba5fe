// DIALFEE.SET lookups. The table is read into an index keyed by the four node numbers and
// checked against the file (one stat) at every lookup, so each call costs a hash probe while
// the results stay those of reading the table from its first record: the first record of a
// key wins, an appended record is found by the next call, a table replaced, changed or
// deleted by anyone is read again (or created again) at the next lookup.
#include "costtable/cost_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <vector>

#include "core/dospath.h"
#include "core/files.h"
#include "core/process.h"
#include "core/real48.h"
#include "core/version.h"
#include "run/run_state.h"
#include "screen/fields.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t kNodeKeyOffset = Counted<30>::kDiskSize;
constexpr std::size_t kDayRateOffset = kNodeKeyOffset + Counted<30>::kDiskSize;
constexpr std::size_t kNightRateOffset = kDayRateOffset + 6;
static_assert(kNightRateOffset + 6 == kCostRecordSize, "a cost record is 74 bytes");

constexpr double kHighestRate = 999999;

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

/// A failed system call on the table: what was done ("cannot be read") and errno's text.
[[noreturn]] void TableError(int err, int fallback, const std::string& path,
                             std::string_view failed) {
  UnexpectedFileError(DosCodeOf(err, fallback), path, std::string(failed) + ": " + ErrnoText(err));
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

class CostIndex {
 public:
  /// Makes the index agree with the file, creating a missing file first.
  void Refresh(TableCreator creator) {
    struct stat info {};
    if (valid_ && stat(path_.c_str(), &info) == 0 && IdentityOf(info) == identity_) return;
    valid_ = false;
    path_ = ResolvePath(kCostTableFileName);
    if (stat(path_.c_str(), &info) != 0) CreateTable(path_, creator);
    Rebuild();
  }

  const Rates* Find(const NodeNumbers& numbers) const {
    const auto it = first_.find(PackedNodeNumbers(numbers));
    return it == first_.end() ? nullptr : &rates_[it->second];
  }

  /// The day rate of the table's last record; 0 for a table without records.
  double LastDayRate() const { return rates_.empty() ? 0 : rates_.back().day; }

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
      TableError(err, kWriteError, path_, "cannot be written");
    }
    struct stat info {};
    const bool statted = fstat(fd, &info) == 0;
    if (::close(fd) != 0) TableError(errno, kWriteError, path_, "cannot be written");
    // Extend the index only when the file is the one indexed plus this record; anything
    // else (a change by another program during the prompt) is read again next time.
    const FileIdentity after = statted ? IdentityOf(info) : FileIdentity{};
    if (!valid_ || !statted || after.device != identity_.device || after.inode != identity_.inode ||
        after.size != identity_.size + static_cast<off_t>(kCostRecordSize)) {
      valid_ = false;
      return;
    }
    CostRecord stored;
    DecodeCostRecord(bytes, &stored);
    Add(stored.dayRate, stored.nightRate, PackedNodeNumbers(numbers));
    identity_ = after;
  }

  void Forget() {
    valid_ = false;
    first_.clear();
    rates_.clear();
  }

 private:
  void Add(double day, double night, std::uint64_t key) {
    first_.try_emplace(key, static_cast<std::uint32_t>(rates_.size()));
    rates_.push_back({day, night});
  }

  void Rebuild() {
    Forget();
    int fd = -1;
    if (const int code = OpenRegularFile(path_, O_RDONLY, &fd); code != 0) {
      UnexpectedFileError(code, path_, OpenFailureReason(path_, code));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
      ::close(fd);
      TableError(errno, kReadError, path_, "cannot be read");
    }
    if (info.st_size % static_cast<off_t>(kCostRecordSize) != 0) {
      ::close(fd);
      UnexpectedFileError(kReadError, path_, RecordCountReason(info.st_size, kCostRecordSize));
    }
    const auto count = static_cast<std::size_t>(info.st_size) / kCostRecordSize;
    BlockReader reader;
    reader.Adopt(fd, path_);
    rates_.reserve(count);
    first_.reserve(count);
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
      if (ParseNodeKey(record.nodeKey.View(), &numbers)) {
        Add(record.dayRate, record.nightRate, PackedNodeNumbers(numbers));
      } else {
        rates_.push_back({record.dayRate, record.nightRate});
      }
    }
    identity_ = IdentityOf(info);
    valid_ = true;
  }

  std::string path_;
  bool valid_ = false;
  FileIdentity identity_;
  std::unordered_map<std::uint64_t, std::uint32_t> first_;
  std::vector<Rates> rates_;
};

CostIndex& TheIndex() {
  static CostIndex index;
  return index;
}

void DrawRegistrationWindow(const HistoryRecord& r, const std::string& key) {
  OpenWindow(5, 5, 76, 20, kWhite, kBlue, 2);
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

bool FindRates(const HistoryRecord& record, TableCreator creator, Rates* rates) {
  CostIndex& index = TheIndex();
  index.Refresh(creator);
  const Rates* found = index.Find(NodeNumbersOf(record));
  if (found == nullptr) return false;
  *rates = *found;
  return true;
}

Rates RegisterSystem(const HistoryRecord& record, RatePrompt prompt) {
  CostIndex& index = TheIndex();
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
  index.Append(entry, NodeNumbersOf(record));
  CloseWindow();
  return rates;
}

void ForgetCostTableIndex() { TheIndex().Forget(); }
