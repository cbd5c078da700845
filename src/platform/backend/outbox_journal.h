// The outbox's file in the player's data folder: an append-only journal of the writes queued for
// the backend and of their acknowledgements, so that a write queued before the game closed,
// crashed or lost power is sent at the next start. Each record is framed as
//   "OBX1" | payload length (u32, little end first) | CRC-32 of the payload (u32) | JSON payload
// and is either a queued write {"seq", "call", "request", "key", "title", "account", "device",
// "queued", "reached"}, a mark {"seq", "reached"} saying when a try of it may first have reached
// the server (0: none has), or an acknowledgement {"seq", "done": true}. Appending syncs the file
// (fdatasync) before it returns, unless the journal belongs to a throwaway profile. When nothing
// is waiting any more the file is emptied; many marks and acknowledgements are compacted away by
// rewriting the live records.
//
// Reading it back: a half-written last record (the power went in the middle of an append) is
// dropped with one warning. A damaged record followed by others is an error: the file is kept
// beside as "<name>.damaged-<seconds since 1970>" for inspection, and a new journal starts with
// the waiting records read before the damage (those after it are left in the kept file).
// The journal is locked (flock) while open: one game process per data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace platform {

// The account a write belongs to: it is sent only in a session of the same title, account and
// device, never for another player's profile. A write made before any login answered (the
// backend was away) has no account yet: the first session of its title and device takes it.
struct WriteOwner {
  std::string title_id;
  std::string account_id;  // empty: not known yet
  std::string device;      // a digest of the device id (the id itself is a credential)

  bool operator==(const WriteOwner& other) const {
    return title_id == other.title_id && account_id == other.account_id && device == other.device;
  }
  bool operator!=(const WriteOwner& other) const { return !(*this == other); }
  // Whether a session opened for `session` sends this owner's writes.
  bool sent_in(const WriteOwner& session) const {
    return title_id == session.title_id && device == session.device &&
           (account_id == session.account_id || account_id.empty());
  }
};

// One queued write as the journal keeps it. Times are wall-clock milliseconds since 1970: they
// must mean the same after a restart.
struct JournalRecord {
  uint64_t sequence = 0;
  std::string call;                                   // the row's name: "add_currency"
  nlohmann::json request = nlohmann::json::object();  // its fields as backend_wire codes them
  std::string idempotency_key;
  WriteOwner owner;
  int64_t queued_ms = 0;
  // When a try of it may first have reached the server, so that the server may hold its key
  // since then; 0 while no try has (every one failed to connect). A record written before this
  // was kept reads as reached when the journal is opened.
  int64_t reached_ms = 0;
};

// Milliseconds since the epoch: the clock of queued_ms and reached_ms.
int64_t wall_clock_ms();

// Whether appends wait for the disk. A throwaway profile's data is thrown away anyway.
enum class JournalSync { each_append, none };

class OutboxJournal {
 public:
  struct Opened;

  // Opens (creating it and its folder when missing) the journal at `path` and reads back the
  // writes not acknowledged, in the order they were queued. Errors name the file and what
  // failed: it cannot be created, read, locked (another game uses this data folder) or written.
  static engine::Result<Opened> open(const std::filesystem::path& path, JournalSync sync);

  ~OutboxJournal();
  OutboxJournal(const OutboxJournal&) = delete;
  OutboxJournal& operator=(const OutboxJournal&) = delete;

  // Appends the writes in order, then syncs once: they count as queued when this returns.
  engine::Result<> append(const std::vector<JournalRecord>& records);
  // Marks a write done (its final answer arrived, or it was ended without being sent). Not
  // synced: a lost acknowledgement only means the write is sent once more with its key, which
  // the server answers with its first answer.
  engine::Result<> acknowledge(uint64_t sequence);
  // Records when a try of the write may first have reached the server (0: it surely did not
  // after all). `synced`: waits for the disk, as it must before the request goes out.
  engine::Result<> mark_reached(uint64_t sequence, int64_t reached_ms, bool synced);

  const std::filesystem::path& path() const { return path_; }
  // The size of the file now (for tests of compaction).
  uint64_t file_size() const { return size_; }
  size_t waiting() const { return live_.size(); }

 private:
  OutboxJournal(std::filesystem::path path, int fd, JournalSync sync)
      : path_(std::move(path)), fd_(fd), sync_(sync) {}
  engine::Result<> write_frames(const std::string& frames);
  engine::Result<> sync_file();
  engine::Result<> rewrite_live();

  std::filesystem::path path_;
  int fd_ = -1;
  JournalSync sync_;
  uint64_t size_ = 0;
  size_t superseded_ = 0;                   // marks and acknowledgements in the file
  std::map<uint64_t, JournalRecord> live_;  // the writes still waiting, as last marked
};

struct OutboxJournal::Opened {
  std::unique_ptr<OutboxJournal> journal;
  std::vector<JournalRecord> waiting;  // in the order they were queued
  uint64_t next_sequence = 1;          // past every sequence the file has used
};

// The record framing, shared with the journal's tests.
namespace journal_format {
std::string frame(const std::string& payload);
uint32_t crc32(const std::string& bytes);
}  // namespace journal_format

}  // namespace platform
