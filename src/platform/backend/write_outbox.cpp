// The outbox's thread: journal what was added, send the first write of the session's owner,
// wait and try again after a failure, end it at its final answer.
#include "platform/backend/write_outbox.h"

#include <algorithm>
#include <random>

#include "platform/backend/backend_wire.h"
#include "platform/platform_log.h"

namespace platform {

namespace {

bool succeeded(const Attempt& answer) { return answer.status >= 200 && answer.status < 300; }

// The route of a journaled write, or why it cannot be sent by this game.
engine::Result<std::string> route_of(const CallRow* row, const JournalRecord& record) {
  // A journal can hold a call this game does not have, or a request that does not fit its row.
  // Both come back as an error, exceptions included, so one such record does not stop the others
  // from being loaded.
  if (row == nullptr) return engine::Error{"there is no call \"" + record.call + "\""};
  if (row->effect != Effect::write) return engine::Error{"\"" + record.call + "\" is not a write"};
  try {
    return wire::request_line(*row, record.request).route;
  } catch (const std::exception& wrong) {
    return engine::Error{wrong.what()};
  }
}

}  // namespace

engine::Result<std::unique_ptr<WriteOutbox>> WriteOutbox::open(OutboxSettings settings,
                                                               WriteTransport& transport) {
  // With no journal path this stays empty: the outbox then has a null journal_ and keeps its
  // writes in memory only. A journal that is configured but fails to open makes the whole call
  // fail instead.
  OutboxJournal::Opened opened;
  if (!settings.journal.empty()) {
    auto journal = OutboxJournal::open(settings.journal, settings.sync);
    if (!journal) return journal.error();
    opened = std::move(*journal);
  }
  auto journal = std::move(opened.journal);
  return std::unique_ptr<WriteOutbox>(
      new WriteOutbox(std::move(settings), transport, std::move(journal), opened));
}

WriteOutbox::WriteOutbox(OutboxSettings settings, WriteTransport& transport,
                         std::unique_ptr<OutboxJournal> journal, OutboxJournal::Opened& opened)
    : settings_(std::move(settings)),
      transport_(transport),
      journal_(std::move(journal)),
      backoff_(settings_.backoff, std::random_device{}()) {
  // No lock is taken here, since the thread that shares this state starts only on the last line,
  // once the queue is filled. Continuing from the journal's next sequence keeps new writes from
  // reusing a number the file already holds.
  if (journal_) {
    next_sequence_ = opened.next_sequence;
    for (auto& record : opened.waiting) {
      const CallRow* row = row_named(record.call);
      auto route = route_of(row, record);
      if (!route) {
        platform_log().error("backend outbox: a write left in {} cannot be sent ({}); it is dropped",
                             journal_->path().string(), route.error().message);
        // Without this the same record would be read back and reported again at the next start.
        acknowledge(record.sequence);
        continue;
      }
      auto write = std::make_shared<QueuedWrite>();
      write->record = std::move(record);
      write->row = row;
      write->route = std::move(*route);
      write->from_earlier_session = true;
      queue_.push_back(std::move(write));
    }
    if (!queue_.empty()) {
      platform_log().info("backend outbox: {} writes of an earlier session wait to be sent", queue_.size());
    }
  }
  thread_ = std::thread([this] { run(); });
}

// The flag is set under the mutex so that the thread cannot check it, miss the change and then
// sleep through the notification. The thread sets finished_ under the same mutex as its last step,
// which is what ends the loop below.
WriteOutbox::~WriteOutbox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Cut until the thread has seen the stop: a try may begin just after one cut.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) break;
    }
    transport_.cut();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

// Returns before anything is on disk; the thread journals the write later. Numbering and queueing
// under one lock keeps sequence order equal to sending order. before_session is noted now because
// next_to_send fills in the account later, after which an empty account could no longer be
// recognised.
void WriteOutbox::add(QueuedWrite write) {
  {
    std::lock_guard lock(mutex_);
    write.record.sequence = next_sequence_++;
    write.record.queued_ms = wall_clock_ms();
    write.record.reached_ms = 0;
    write.before_session = write.record.owner.account_id.empty();
    incoming_.push_back(std::make_shared<QueuedWrite>(std::move(write)));
  }
  changed_.notify_all();
}

// If no earlier write of this owner is waiting, `after_earlier` runs on the calling thread before
// this returns, with the mutex released. Otherwise the outbox's thread runs it after the last such
// write has ended.
void WriteOutbox::open_session(const WriteOwner& owner, std::function<void()> after_earlier) {
  std::unique_lock lock(mutex_);
  session_open_ = true;
  session_ = owner;
  after_earlier_ = std::move(after_earlier);
  size_t others = 0;
  for (const auto& write : queue_)
    others += write->from_earlier_session && !write->record.owner.sent_in(owner) ? 1 : 0;
  if (others > 0) {
    platform_log().info(
        "backend outbox: {} waiting writes belong to another account or device and are kept "
        "for it",
        others);
  }
  changed_.notify_all();
  release_after_earlier(lock);
}

// Only notes the refusal. The thread ends the matching writes in end_refused_devices, so the queue
// is not changed from the caller's thread.
void WriteOutbox::end_without_session(const WriteOwner& device, const BackendError& why) {
  {
    std::lock_guard lock(mutex_);
    refused_devices_.emplace_back(device, why);
  }
  changed_.notify_all();
}

// Writes not yet in the queue count whoever owns them. Queued ones count if the open session would
// send them; before a session opens, those left from an earlier run are not counted.
PendingWrites WriteOutbox::pending() const {
  std::lock_guard lock(mutex_);
  PendingWrites pending;
  pending.count = incoming_.size() + storing_.size();
  for (const auto& write : queue_) {
    pending.count +=
        (session_open_ ? write->record.owner.sent_in(session_) : !write->from_earlier_session) ? 1 : 0;
  }
  pending.retrying = failures_ > 0;
  return pending;
}

// ---- The thread -------------------------------------------------------------------------------

void WriteOutbox::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!incoming_.empty()) {
      std::vector<Write> batch;
      batch.swap(incoming_);
      // The batch stays visible here while the lock is released for the disk, so that pending()
      // and release_after_earlier do not lose sight of writes that are in neither incoming_ nor
      // queue_.
      storing_ = batch;
      lock.unlock();
      store(batch);
      lock.lock();
      for (auto& write : batch) queue_.push_back(std::move(write));
      storing_.clear();
      continue;
    }
    // Checked after incoming_ is drained, so writes added just before closing still go to the
    // journal before the thread ends.
    if (stopping_) break;
    if (!refused_devices_.empty()) {
      end_refused_devices(lock);
      continue;
    }
    const Write next = next_to_send();
    if (!next) {
      // No condition is passed to the wait: each wake-up, spurious ones too, goes back to the top
      // and checks everything again.
      changed_.wait(lock);
      continue;
    }
    // A new write can wake this early. It is then journaled at once, but nothing is sent before
    // retry_at_.
    if (failures_ > 0 && Clock::now() < retry_at_) {
      changed_.wait_until(lock, retry_at_);
      continue;
    }
    const int64_t now = wall_clock_ms();
    if (expired(*next, now)) {
      end_expired(lock, next, now);
      continue;
    }
    // The disk and the network are used without the lock, so add() and pending() do not wait for a
    // slow server.
    lock.unlock();
    // Told to the disk before the request can reach the server, taken back if it did not.
    const bool first_reach = next->record.reached_ms == 0;
    if (first_reach) mark_reached(*next, now, true);
    Attempt answer = transport_.attempt(*next);
    bool delivered = !answer.not_delivered;
    Verdict verdict = judge(answer, true);
    // The session is renewed at most once per round. A second 401 leaves the verdict at
    // renew_session and falls through to the wait below, so the two cannot chase each other
    // without a pause.
    if (verdict == Verdict::renew_session && transport_.renew_session()) {
      answer = transport_.attempt(*next);
      // Either try may have reached the server, so the mark is taken back only if both surely did
      // not.
      delivered = delivered || !answer.not_delivered;
      verdict = judge(answer, true);
    }
    if (first_reach && !delivered) mark_reached(*next, 0, false);
    lock.lock();
    if (stopping_) continue;  // the write stays in the journal; what was added is journaled first
    if (verdict == Verdict::answered) {
      finish(lock, next, answer);
      continue;
    }
    // Transport failure, 408, 429, 5xx, or a session that cannot be renewed now: wait, try again.
    ++failures_;
    // failures_ is raised first because delay() expects 1 after the first failure.
    const auto wait = backoff_.delay(failures_, answer.retry_after);
    retry_at_ = Clock::now() + wait;
    if (failures_ == 1) {
      platform_log().warn("backend: {} is not saved yet ({}); trying again in {}, for as long as it takes",
                          next->route, failure_text(answer), retry_wait_text(wait));
    } else {
      platform_log().info("backend: {} try {} failed ({}); trying again in {}", next->route, failures_,
                          failure_text(answer), retry_wait_text(wait));
    }
  }
  finished_ = true;
}

// Returns the oldest write the session may send, and the same one again until it leaves the queue,
// so one owner's writes go out in order. Writes of other owners are passed over and stay queued.
WriteOutbox::Write WriteOutbox::next_to_send() {
  if (!session_open_) return nullptr;
  for (const auto& write : queue_) {
    if (!write->record.owner.sent_in(session_)) continue;
    // A write made before the login answered now belongs to the account it opened.
    write->record.owner.account_id = session_.account_id;
    return write;
  }
  return nullptr;
}

void WriteOutbox::end_refused_devices(std::unique_lock<std::mutex>& lock) {
  std::vector<std::pair<WriteOwner, BackendError>> refused;
  refused.swap(refused_devices_);
  std::vector<std::pair<Write, BackendError>> ended;
  for (const auto& [device, why] : refused) {
    for (auto it = queue_.begin(); it != queue_.end();) {
      const WriteOwner& owner = (*it)->record.owner;
      // Writes of an earlier run are left for a later login. For the rest, an empty account makes
      // sent_in compare just title and device.
      if (!(*it)->from_earlier_session && owner.account_id.empty() && owner.sent_in(device)) {
        ended.emplace_back(*it, why);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // What was removed is held in `ended`, so the journal and the transport can be used without the
  // lock.
  lock.unlock();
  for (const auto& [write, why] : ended) {
    acknowledge(write->record.sequence);
    transport_.ended(*write, BackendError{write->route, why.http_status, why.code, why.message});
  }
  lock.lock();
}

// Finds the next write in the queue that belongs to the subtraction's owner, and returns it only
// if it is a purchase paid that way. In [subtraction of A, write of B, purchase of A] that is the
// purchase; with another write of A in between it is null. The subtraction must still be in the
// queue, so callers look before erasing it.
std::shared_ptr<QueuedWrite> purchase_paid_by(const std::deque<std::shared_ptr<QueuedWrite>>& queue,
                                              const std::shared_ptr<QueuedWrite>& subtraction) {
  if (subtraction->row != &SubtractCurrency::row) return nullptr;
  auto at = std::find(queue.begin(), queue.end(), subtraction);
  if (at == queue.end()) return nullptr;
  const auto behind = std::find_if(std::next(at), queue.end(), [&](const std::shared_ptr<QueuedWrite>& w) {
    return w->record.owner.sent_in(subtraction->record.owner);
  });
  if (behind != queue.end() && (*behind)->row->payment == Payment::by_preceding_subtraction) return *behind;
  return nullptr;
}

bool WriteOutbox::expired(const QueuedWrite& write, int64_t now_ms) const {
  return resend_expired(write.record, now_ms, settings_.resend_within);
}

void WriteOutbox::end_expired(std::unique_lock<std::mutex>& lock, const Write& write, int64_t now_ms) {
  // The next write starts with a clean count instead of inheriting this one's wait.
  failures_ = 0;
  const Write unpaid = purchase_paid_by(queue_, write);
  // `write` refers to the copy held by run(), so it stays valid after the queue lets go of it.
  queue_.erase(std::find(queue_.begin(), queue_.end(), write));
  if (unpaid) queue_.erase(std::find(queue_.begin(), queue_.end(), unpaid));
  lock.unlock();
  const ExpiredWrite ended = expired_write(*write, unpaid.get(), now_ms);
  platform_log().error("{}", ended.log_line);
  acknowledge(write->record.sequence);
  if (unpaid) acknowledge(unpaid->record.sequence);
  transport_.ended(*write, ended.error);
  if (unpaid) transport_.ended(*unpaid, *ended.unpaid_error);
  lock.lock();
  release_after_earlier(lock);
}

void WriteOutbox::mark_reached(QueuedWrite& write, int64_t reached_ms, bool synced) {
  // Set in memory first, so the resend limit holds for this run even when there is no journal or
  // it cannot be written.
  write.record.reached_ms = reached_ms;
  if (!journal_) return;
  if (auto marked = journal_->mark_reached(write.record.sequence, reached_ms, synced); !marked) {
    platform_log().warn("backend outbox: {}; {} is sent all the same", marked.error().message, write.route);
  }
}

void WriteOutbox::finish(std::unique_lock<std::mutex>& lock, const Write& write, const Attempt& answer) {
  const int tries = failures_ + 1;
  failures_ = 0;
  // A refused payment: the purchase queued right behind it is not sent.
  const Write unpaid = succeeded(answer) ? nullptr : purchase_paid_by(queue_, write);
  lock.unlock();
  if (tries > 1) platform_log().info("backend: {} answered after {} tries", write->route, tries);
  // Both writes are acknowledged before the transport hears of the answer, so whatever it does
  // with the answer comes after the journal has been told.
  acknowledge(write->record.sequence);
  if (unpaid) acknowledge(unpaid->record.sequence);
  transport_.answered(*write, answer);
  if (unpaid) {
    transport_.ended(*unpaid, BackendError{unpaid->route, 0, "payment_refused",
                                           "not sent: the subtraction paying for it was refused (" +
                                               write->route + ": " + failure_text(answer) + ")"});
  }
  lock.lock();
  // Counted as waiting until its answer was on its way (only this thread changes the queue).
  queue_.erase(std::find(queue_.begin(), queue_.end(), write));
  if (unpaid) queue_.erase(std::find(queue_.begin(), queue_.end(), unpaid));
  release_after_earlier(lock);
}

// Needs the lock held and returns with it held, but releases it around the callback. Writes of
// other owners do not hold the callback back. Writes still in incoming_ or storing_ are checked
// too, since one made before the login may not have reached the queue yet.
void WriteOutbox::release_after_earlier(std::unique_lock<std::mutex>& lock) {
  if (!after_earlier_) return;
  for (const auto* writes : {&incoming_, &storing_}) {
    for (const auto& write : *writes) {
      if (write->before_session && write->record.owner.sent_in(session_)) return;
    }
  }
  for (const auto& write : queue_) {
    if ((write->from_earlier_session || write->before_session) && write->record.owner.sent_in(session_))
      return;
  }
  auto release = std::move(after_earlier_);
  // Cleared before the lock is released, so the callback runs once per open_session and may itself
  // call into the outbox without a deadlock.
  after_earlier_ = nullptr;
  lock.unlock();
  release();
  lock.lock();
}

void WriteOutbox::store(const std::vector<Write>& batch) {
  if (!journal_) return;
  std::vector<JournalRecord> records;
  records.reserve(batch.size());
  for (const auto& write : batch) records.push_back(write->record);
  // A failed append does not hold the writes back: run() queues them either way. The error is
  // logged once per stretch of failures, and a later success arms it again.
  if (auto stored = journal_->append(records); !stored) {
    if (!journal_failing_) {
      platform_log().error(
          "backend outbox: {}; the writes are sent from memory, and lost if the game closes "
          "first",
          stored.error().message);
    }
    journal_failing_ = true;
    return;
  }
  journal_failing_ = false;
}

void WriteOutbox::acknowledge(uint64_t sequence) {
  if (!journal_) return;
  if (auto done = journal_->acknowledge(sequence); !done) {
    platform_log().warn(
        "backend outbox: {}; the write may be sent again at the next start (its key makes "
        "that harmless)",
        done.error().message);
  }
}

}  // namespace platform
