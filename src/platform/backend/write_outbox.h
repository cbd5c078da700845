// The ordered outbox of the backend's writes. Every write (a row with Effect::write) is queued
// here with its Idempotency-Key fixed when queued, kept in the journal in the data folder
// (outbox_journal.h), and sent by the outbox's one thread after every write queued before it:
// a write never overtakes an earlier one. A try that fails in transport or is answered 408, 429
// or 5xx is tried again after a growing, jittered wait (retry_policy.h), for as long as the game
// runs; a 401 logs in again and goes on; any other answer is final and ends the write. Writes an
// earlier session left in the journal come first, sent once a session of their own account and
// device opens; nobody waits for their callbacks, so their outcome is logged. A write made while
// no login has answered yet (the backend is away) is queued and journaled all the same, for the
// device rather than an account, and sent by the first session of that device.
//
// A purchase paid for by the subtraction queued right before it (Payment in its row) is not sent
// when the server refuses that subtraction: it ends with the error "payment_refused".
//
// The server remembers a write's key for a day only: before a write's first try that may reach
// the server, the journal is told (synced) when; a try that could not even connect takes that
// back. A write that may have reached the server longer ago than `resend_within` without an
// answer is not sent again (write_expiry.h): it ends with "write_expired", and so does a purchase
// it paid for. A write no try ever delivered is sent however old it is: its key is new to the
// server.
//
// The outbox sends through a WriteTransport (the HTTP client), which holds the session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/result.h"
#include "platform/backend/any_call.h"
#include "platform/backend/backend_types.h"
#include "platform/backend/outbox_journal.h"
#include "platform/backend/retry_policy.h"
#include "platform/backend/write_expiry.h"

namespace platform {

// One write in the outbox.
struct QueuedWrite {
  JournalRecord record;
  const CallRow* row = nullptr;
  std::string route;  // as reports name it: "/currency/add"
  // The caller's callbacks (at most one runs); empty for a write an earlier session queued.
  AnyCall::Success succeed;
  OnError fail;
  bool from_earlier_session = false;
  // Made before a login had answered (no account yet): like an earlier session's, it goes out
  // before the reads of the session that takes it, so those reads see it.
  bool before_session = false;
};

// The purchase queued behind `subtraction` (the next write of its owner in `queue`) that it pays
// for, if any: it is not sent when the subtraction is refused or not sent again.
std::shared_ptr<QueuedWrite> purchase_paid_by(const std::deque<std::shared_ptr<QueuedWrite>>& queue,
                                              const std::shared_ptr<QueuedWrite>& subtraction);

// What the outbox needs from the client that owns it. Every call but cut() comes from the
// outbox's thread.
class WriteTransport {
 public:
  virtual ~WriteTransport() = default;
  // One try of the write with the session held now.
  virtual Attempt attempt(const QueuedWrite& write) = 0;
  // After a 401: logs in again. False when that failed; the write then waits and is tried again.
  virtual bool renew_session() = 0;
  // The write's final answer (a success or a refusal): to its callbacks, or to the log.
  virtual void answered(const QueuedWrite& write, const Attempt& answer) = 0;
  // The write ends without being sent.
  virtual void ended(const QueuedWrite& write, const BackendError& error) = 0;
  // Cuts a try in progress (called from the thread that stops the outbox).
  virtual void cut() = 0;
};

struct OutboxSettings {
  std::filesystem::path journal;  // empty: the writes are kept in memory only
  JournalSync sync = JournalSync::each_append;
  BackoffSettings backoff;
  std::chrono::milliseconds resend_within = kResendWithin;
};

class WriteOutbox {
 public:
  // Opens the journal (its waiting writes are the first of the queue) and starts the thread. A
  // journal that cannot be used (another game process holds it, the folder cannot be written)
  // is an error naming the file: writes the player earns would not survive the game closing.
  static engine::Result<std::unique_ptr<WriteOutbox>> open(OutboxSettings settings,
                                                           WriteTransport& transport);
  // Stops: a try in progress is cut, writes not journaled yet are, and no callback runs any more.
  ~WriteOutbox();
  WriteOutbox(const WriteOutbox&) = delete;
  WriteOutbox& operator=(const WriteOutbox&) = delete;

  // Queues a write of `write.record.owner` (any thread; returns at once). The outbox's thread
  // journals it, synced, then sends it after every write queued before it.
  void add(QueuedWrite write);
  // From now on the writes of `owner` are sent (its login answered). `after_earlier` runs once
  // no write of an earlier session of `owner`, nor one made before this login answered, waits any
  // more: at once on this thread when none does, else on the outbox's thread.
  void open_session(const WriteOwner& owner, std::function<void()> after_earlier);
  // The login of `device` (an owner without account) was refused for good: the writes this
  // process queued for it end with `why` (the earlier sessions' stay for a later start).
  void end_without_session(const WriteOwner& device, const BackendError& why);

  // The writes of this session's owner (before a login: the writes made by this process) that
  // have no final answer yet.
  PendingWrites pending() const;
  // Whether the writes are kept in a journal (false when none was named).
  bool journaled() const { return journal_ != nullptr; }

 private:
  WriteOutbox(OutboxSettings settings, WriteTransport& transport, std::unique_ptr<OutboxJournal> journal,
              OutboxJournal::Opened& opened);
  using Write = std::shared_ptr<QueuedWrite>;
  using Clock = std::chrono::steady_clock;

  void run();
  void store(const std::vector<Write>& batch);
  Write next_to_send();
  void finish(std::unique_lock<std::mutex>& lock, const Write& write, const Attempt& answer);
  bool expired(const QueuedWrite& write, int64_t now_ms) const;
  void end_expired(std::unique_lock<std::mutex>& lock, const Write& write, int64_t now_ms);
  void mark_reached(QueuedWrite& write, int64_t reached_ms, bool synced);
  void release_after_earlier(std::unique_lock<std::mutex>& lock);
  void end_refused_devices(std::unique_lock<std::mutex>& lock);
  void acknowledge(uint64_t sequence);

  const OutboxSettings settings_;
  WriteTransport& transport_;
  std::unique_ptr<OutboxJournal> journal_;  // outbox thread only, once started
  bool journal_failing_ = false;            // outbox thread only: log a failure once until it heals
  Backoff backoff_;                         // outbox thread only

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t next_sequence_ = 1;
  std::vector<Write> incoming_;  // added, not journaled yet
  std::vector<Write> storing_;   // taken from incoming_, being journaled
  std::deque<Write> queue_;      // journaled, in order
  bool session_open_ = false;
  WriteOwner session_;
  std::function<void()> after_earlier_;
  // Devices whose login was refused for good, with the reason, for the thread to end their writes.
  std::vector<std::pair<WriteOwner, BackendError>> refused_devices_;
  int failures_ = 0;  // failed tries in a row of the write at the head
  Clock::time_point retry_at_{};
  bool stopping_ = false;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace platform
