// Reading the journal back (torn tails, damage), appending with fdatasync, and compaction by
// emptying or rewriting the file through a synced temporary file renamed over it.
#include "platform/backend/outbox_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/platform_log.h"

namespace platform {

namespace journal_format {

namespace {

// Keeps waiting writes in an append-only file of checksummed JSON records, so that they outlast
// the process. Opening locks the file, scans it and replays it: a full record adds a write, a mark
// changes its reached time, an acknowledgement removes it. From then on live_ holds the waiting
// writes, size_ the length of the file, and superseded_ counts the marks and acknowledgements that
// a rewrite would drop. New frames go through write_frames, and compaction rebuilds the file from
// live_, so the three must be kept in step.
constexpr char kMagic[4] = {'O', 'B', 'X', '1'};
// Four bytes of magic, four of payload length and four of checksum.
constexpr size_t kHeader = 12;

// Each entry is the remainder of one byte value, worked out bit by bit with the reflected CRC-32
// polynomial. For n = 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Lowest byte first whatever the machine's own order: 300 is stored as 2C 01 00 00.
void put_u32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes exist at `at`. The cast to unsigned char keeps
// bytes of 0x80 and above from being sign-extended into the higher bits.
uint32_t get_u32(const std::string& data, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(data[at + i])} << (8 * i);
  return value;
}

}  // namespace

uint32_t crc32(const std::string& bytes) {
  static constexpr std::array<uint32_t, 256> table = crc_table();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The length and checksum cover the payload alone, so a 30-byte payload makes a 42-byte frame and
// the next one starts 42 bytes further on.
std::string frame(const std::string& payload) {
  std::string out(kMagic, sizeof kMagic);
  put_u32(out, static_cast<uint32_t>(payload.size()));
  put_u32(out, crc32(payload));
  out += payload;
  return out;
}

// ---- Reading ----

struct Scan {
  // A torn tail can be cut off and the journal used further; damage makes open() set the whole
  // file aside.
  enum class End { clean, torn_tail, damaged };
  std::vector<nlohmann::json> payloads;
  uint64_t good_end = 0;  // where the last intact record ends
  End end = End::clean;
  std::string what;  // the fault, for the log
};

namespace {

// Whether an intact frame starts anywhere at or after `from`: then a fault before it is damage
// in the middle of the file, not the half-written end of it.
bool intact_frame_after(const std::string& data, size_t from) {
  for (size_t at = data.find(kMagic, from, sizeof kMagic); at != std::string::npos;
       at = data.find(kMagic, at + 1, sizeof kMagic)) {
    // Later matches would have even fewer bytes left, so the search can end here.
    if (data.size() - at < kHeader) return false;
    const uint32_t length = get_u32(data, at + 4);
    // These four letters may be chance bytes or a broken header, so a length that does not fit
    // only rules out this match.
    if (length > data.size() - at - kHeader) continue;
    if (crc32(data.substr(at + kHeader, length)) == get_u32(data, at + 8)) return true;
  }
  return false;
}

bool zeros_from(const std::string& data, size_t from) {
  return data.find_first_not_of('\0', from) == std::string::npos;
}

}  // namespace

// Reads frame after frame and stops at the first fault, keeping the records before it. The file
// position `at` moves only past a record that passed each check, so good_end is a safe place to
// cut.
Scan scan(const std::string& data) {
  Scan result;
  size_t at = 0;
  // Searching from at + 1 skips the faulty record's own magic. If the length of a record at byte 0
  // was garbled to a huge value, it looks cut short, but an intact frame at byte 42 turns the
  // verdict into damage.
  auto stop = [&](Scan::End end, std::string what) {
    // A fault with intact records after it is damage, however it looks.
    result.end = end == Scan::End::torn_tail && intact_frame_after(data, at + 1) ? Scan::End::damaged : end;
    result.what = std::move(what);
  };
  while (at < data.size()) {
    const size_t left = data.size() - at;
    const std::string where = "the record at byte " + std::to_string(at);
    // Tested before the magic, since a file can be left with its size grown but its data never
    // written; the magic check would call those zeros damage.
    if (zeros_from(data, at)) {
      stop(Scan::End::torn_tail, where + " is zero bytes to the end");
      break;
    }
    if (left < kHeader) {
      stop(Scan::End::torn_tail, where + " is cut short in its header");
      break;
    }
    if (std::memcmp(data.data() + at, kMagic, sizeof kMagic) != 0) {
      stop(Scan::End::damaged, "no record starts at byte " + std::to_string(at));
      break;
    }
    // The length is checked against the bytes left before it is used, so the copy and the checksum
    // below cover a whole payload.
    const uint32_t length = get_u32(data, at + 4);
    if (length > left - kHeader) {
      stop(Scan::End::torn_tail, where + " is cut short");
      break;
    }
    const std::string payload = data.substr(at + kHeader, length);
    const size_t end = at + kHeader + length;
    if (crc32(payload) != get_u32(data, at + 8)) {
      // Only the last record can be half written, so a bad checksum with more bytes behind it
      // counts as damage.
      stop(end == data.size() ? Scan::End::torn_tail : Scan::End::damaged, where + " fails its checksum");
      break;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value. Requiring an unsigned
    // "seq" here lets open() and record_of read it without checking again.
    nlohmann::json parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("seq") ||
        !parsed["seq"].is_number_unsigned()) {
      stop(Scan::End::damaged, where + " is not a journal record");
      break;
    }
    result.payloads.push_back(std::move(parsed));
    at = end;
    result.good_end = end;
  }
  return result;
}

}  // namespace journal_format

// Wall-clock time, because these values are stored in the journal and read by a later process,
// where a steady clock's value would mean nothing.
int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

using journal_format::Scan;

// The field names are the file format: record_of must read the same ones, and a renamed field
// would make records already on disk unreadable as writes.
std::string payload_of(const JournalRecord& record) {
  return nlohmann::json{{"seq", record.sequence},         {"call", record.call},
                        {"request", record.request},      {"key", record.idempotency_key},
                        {"title", record.owner.title_id}, {"account", record.owner.account_id},
                        {"device", record.owner.device},  {"queued", record.queued_ms},
                        {"reached", record.reached_ms}}
      .dump();
}

std::string framed(const JournalRecord& record) { return journal_format::frame(payload_of(record)); }

// A time field, or `otherwise` when it is missing (a record from before the field existed).
int64_t time_of(const nlohmann::json& payload, const char* name, int64_t otherwise) {
  auto found = payload.find(name);
  return found != payload.end() && found->is_number_integer() ? found->get<int64_t>() : otherwise;
}

// A queued write's payload, or nullopt for anything else (a mark, an acknowledgement).
std::optional<JournalRecord> record_of(const nlohmann::json& payload, int64_t opened_ms) {
  // Gives nullopt for a missing field as well as for one of another type, so a strange record is
  // passed over instead of throwing.
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto found = payload.find(name);
    if (found == payload.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  auto call = text("call");
  auto key = text("key");
  auto title = text("title");
  auto account = text("account");
  auto device = text("device");
  auto request = payload.find("request");
  if (!call || !key || !title || !account || !device || request == payload.end() || !request->is_object())
    return std::nullopt;
  // A record without a "reached" time takes the moment of opening, so its time away from the
  // server counts from this start.
  return JournalRecord{payload["seq"].get<uint64_t>(),
                       *call,
                       *request,
                       *key,
                       {*title, *account, *device},
                       time_of(payload, "queued", 0),
                       time_of(payload, "reached", opened_ms)};
}

// Reads errno, so it must be called before another system call can overwrite it.
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

engine::Error failure(const std::filesystem::path& path, const std::string& what) {
  return engine::Error{"the outbox journal " + path.string() + " " + what + ": " + errno_text()};
}

// A new or renamed file survives a power loss only once its folder entry is on disk too, which
// syncing the file alone does not promise. This is best effort: failures are not reported.
void sync_folder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Opens and locks the file; an error when another process holds it.
engine::Result<int> open_locked(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return failure(path, "cannot be opened");
  // The lock belongs to the open descriptor and lasts until it is closed, so the returned fd must
  // stay open for as long as the journal is in use. LOCK_NB makes a second process fail at once
  // instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (busy) {
      return engine::Error{"the outbox journal " + path.string() +
                           " is in use by another game process on this data folder"};
    }
    return failure(path, "cannot be locked");
  }
  return fd;
}

engine::Result<std::string> read_all(int fd, const std::filesystem::path& path) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(path, "cannot be read");
    if (got == 0) return data;
    data.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

engine::Result<OutboxJournal::Opened> OutboxJournal::open(const std::filesystem::path& path,
                                                          JournalSync sync) {
  std::error_code made;
  if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), made);
  if (made)
    return engine::Error{"cannot create the folder of the outbox journal " + path.string() + ": " +
                         made.message()};
  // Must be asked before open_locked, whose O_CREAT makes the file; only a newly created one needs
  // its folder synced.
  const bool existed = std::filesystem::exists(path);

  auto fd = open_locked(path, O_RDWR | O_CREAT | O_APPEND);
  if (!fd) return fd.error();
  // The journal owns the descriptor from here, so each early return below closes it and releases
  // the lock.
  std::unique_ptr<OutboxJournal> journal(new OutboxJournal(path, *fd, sync));
  if (!existed && sync == JournalSync::each_append) sync_folder(path);
  auto data = read_all(*fd, path);
  if (!data) return data.error();

  // The writes still waiting, in file order; marks change theirs, acknowledgements take theirs out.
  const Scan found = journal_format::scan(*data);
  const int64_t opened_ms = wall_clock_ms();
  std::vector<JournalRecord> waiting;
  size_t superseded = 0;
  uint64_t next_sequence = 1;
  for (const auto& payload : found.payloads) {
    const uint64_t sequence = payload["seq"].get<uint64_t>();
    // Marks and acknowledgements count too, so a number still mentioned in the file is not given
    // out again. Records 1 and 2 followed by a mark and an acknowledgement of 1 leave write 2
    // waiting, superseded at 2 and the next number at 3.
    next_sequence = std::max(next_sequence, sequence + 1);
    const auto it = std::find_if(waiting.begin(), waiting.end(),
                                 [&](const JournalRecord& record) { return record.sequence == sequence; });
    if (payload.value("done", false)) {
      if (it != waiting.end()) waiting.erase(it);
      ++superseded;
    } else if (auto record = record_of(payload, opened_ms)) {
      waiting.push_back(std::move(*record));
    } else if (payload.contains("reached")) {
      if (it != waiting.end()) it->reached_ms = time_of(payload, "reached", opened_ms);
      ++superseded;
    }
  }
  for (const auto& record : waiting) journal->live_[record.sequence] = record;

  if (found.end == Scan::End::damaged) {
    // Keep the damaged file as it is, start a new one with what was read before the damage.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path kept = path;
    kept += ".damaged-" + std::to_string(seconds);
    for (int n = 2; std::filesystem::exists(kept); ++n) {  // never over an earlier kept file
      kept = path;
      kept += ".damaged-" + std::to_string(seconds) + "-" + std::to_string(n);
    }
    // The open descriptor follows the renamed file, so the lock on the kept file holds until that
    // descriptor is closed below.
    std::filesystem::rename(path, kept, made);
    if (made)
      return engine::Error{"the outbox journal " + path.string() + " is damaged (" + found.what +
                           ") and cannot be set aside: " + made.message()};
    platform_log().error(
        "backend outbox: {} is damaged: {}; it is kept as {}, and a new journal holds the {} waiting "
        "writes read before the damage",
        path.string(), found.what, kept.string(), waiting.size());
    auto fresh = open_locked(path, O_RDWR | O_CREAT | O_APPEND | O_TRUNC);
    if (!fresh) return fresh.error();
    ::close(journal->fd_);
    journal->fd_ = *fresh;
    // write_frames cuts back to size_ when it fails, so this must describe the new, empty file
    // before the first write.
    journal->size_ = 0;
    std::string frames;
    for (const auto& [sequence, record] : journal->live_) frames += framed(record);
    if (auto written = journal->write_frames(frames); !written) return written.error();
    if (auto synced = journal->sync_file(); !synced) return synced.error();
    if (sync == JournalSync::each_append) sync_folder(path);
    return Opened{std::move(journal), std::move(waiting), next_sequence};
  }

  journal->size_ = data->size();
  journal->superseded_ = superseded;
  if (found.end == Scan::End::torn_tail) {
    platform_log().warn(
        "backend outbox: {}: dropped a half-written last record ({}); the {} waiting writes "
        "before it are kept",
        path.string(), found.what, waiting.size());
    // Without the cut, the next append would land behind the broken bytes, and the following start
    // would take them for damage in the middle of the file.
    if (::ftruncate(journal->fd_, static_cast<off_t>(found.good_end)) != 0)
      return failure(path, "cannot be cut");
    journal->size_ = found.good_end;
    if (auto synced = journal->sync_file(); !synced) return synced.error();
  }
  // What earlier sessions finished need not be read again.
  if (journal->live_.empty() && journal->size_ > 0) {
    if (::ftruncate(journal->fd_, 0) != 0) return failure(path, "cannot be emptied");
    journal->size_ = 0;
    journal->superseded_ = 0;
    if (auto synced = journal->sync_file(); !synced) return synced.error();
  } else if (journal->superseded_ > 0) {
    if (auto rewritten = journal->rewrite_live(); !rewritten) return rewritten.error();
  }
  return Opened{std::move(journal), std::move(waiting), next_sequence};
}

OutboxJournal::~OutboxJournal() {
  if (fd_ >= 0) ::close(fd_);
}

// Adds all the frames or reports an error. A short write continues where it stopped, and size_
// grows only after the last byte, so it still names the old end if a write fails. The descriptor
// is in append mode, so after a cut the next write lands at the new end.
engine::Result<> OutboxJournal::write_frames(const std::string& frames) {
  size_t written = 0;
  while (written < frames.size()) {
    const ssize_t n = ::write(fd_, frames.data() + written, frames.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built before ftruncate, which could change errno.
      const auto error = failure(path_, "cannot be written");
      // Leave no half record behind: the file ends where it ended before.
      if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      }
      return error;
    }
    written += static_cast<size_t>(n);
  }
  size_ += frames.size();
  return {};
}

engine::Result<> OutboxJournal::sync_file() {
  if (sync_ == JournalSync::none) return {};
  if (::fdatasync(fd_) != 0) return failure(path_, "cannot be synced");
  return {};
}

// The whole batch shares one write and one sync, so three records cost a single wait for the disk.
// live_ takes them only after both have succeeded.
engine::Result<> OutboxJournal::append(const std::vector<JournalRecord>& records) {
  if (records.empty()) return {};
  std::string frames;
  for (const auto& record : records) frames += framed(record);
  if (auto written = write_frames(frames); !written) return written.error();
  if (auto synced = sync_file(); !synced) return synced.error();
  for (const auto& record : records) live_[record.sequence] = record;
  return {};
}

// Adds a small frame instead of changing the record in place; replay applies it to the earlier
// record. An unknown sequence or an unchanged time writes nothing. With `synced` false a crash may
// lose the mark, and the write then keeps its earlier time.
engine::Result<> OutboxJournal::mark_reached(uint64_t sequence, int64_t reached_ms, bool synced) {
  const auto found = live_.find(sequence);
  if (found == live_.end() || found->second.reached_ms == reached_ms) return {};
  if (auto written = write_frames(
          journal_format::frame(nlohmann::json{{"seq", sequence}, {"reached", reached_ms}}.dump()));
      !written) {
    return written.error();
  }
  found->second.reached_ms = reached_ms;
  if (synced) {
    if (auto done = sync_file(); !done) return done.error();
  }
  // Bounds the growth of the file: the 256th mark or acknowledgement since the last cleanup
  // triggers a rewrite.
  if (++superseded_ >= 256) return rewrite_live();
  return {};
}

engine::Result<> OutboxJournal::acknowledge(uint64_t sequence) {
  // A second acknowledgement of the same write finds nothing to erase and leaves the file alone.
  if (live_.erase(sequence) == 0) return {};
  if (live_.empty()) {
    // Nothing waits: the whole file is history.
    if (::ftruncate(fd_, 0) != 0) return failure(path_, "cannot be emptied");
    size_ = 0;
    superseded_ = 0;
    return {};
  }
  // Not synced here: if a crash loses this frame, the write is read back as waiting with the same
  // idempotency key.
  if (auto written =
          write_frames(journal_format::frame(nlohmann::json{{"seq", sequence}, {"done", true}}.dump()));
      !written) {
    return written.error();
  }
  if (++superseded_ >= 256) return rewrite_live();
  return {};
}

// The waiting records alone, written to a synced temporary file that then replaces the journal.
engine::Result<> OutboxJournal::rewrite_live() {
  // The temporary file sits beside the journal, so the rename stays within one file system and
  // swaps the files in one step.
  std::filesystem::path temporary = path_;
  temporary += ".compacting";
  auto fd = open_locked(temporary, O_RDWR | O_CREAT | O_TRUNC | O_APPEND);
  if (!fd) return fd.error();
  // fd_ and size_ point at the temporary file for a while so that write_frames and sync_file can
  // be reused; the old values are kept to go back to on failure.
  const int old_fd = fd_;
  const uint64_t old_size = size_;
  fd_ = *fd;
  size_ = 0;
  std::string frames;
  // Records are written with their current reached time, so the earlier marks are no longer
  // needed.
  for (const auto& [sequence, record] : live_) frames += framed(record);
  auto written = write_frames(frames);
  // The sync comes before the rename; otherwise a crash could leave the journal's name on a file
  // whose contents never reached the disk.
  if (written) written = sync_file();
  std::error_code renamed;
  if (written) std::filesystem::rename(temporary, path_, renamed);
  if (!written || renamed) {
    ::close(fd_);
    std::filesystem::remove(temporary, renamed);
    // The old journal was not touched, so it goes on as the current file, still locked.
    fd_ = old_fd;
    size_ = old_size;
    return written ? engine::Error{"the outbox journal " + path_.string() +
                                   " cannot be compacted: " + renamed.message()}
                   : written.error();
  }
  if (sync_ == JournalSync::each_append) sync_folder(path_);
  ::close(old_fd);
  superseded_ = 0;
  return {};
}

}  // namespace platform
