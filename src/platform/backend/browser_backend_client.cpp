// The browser's backend client: reads and the login sent at once through fetch, writes through
// an ordered outbox kept in localStorage. Everything runs on the page's one thread; the fetches'
// completions and the back-off timers come back through the page's event loop and reach the
// client through a weak pointer, so none runs into a client already gone.
#include "platform/backend/browser_backend_client.h"

#include <algorithm>
#include <any>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <vector>

#include "platform/backend/backend_wire.h"
#include "platform/backend/browser_fetch.h"
#include "platform/backend/outbox_entry.h"
#include "platform/backend/retry_policy.h"
#include "platform/backend/write_expiry.h"
#include "platform/browser/browser_storage.h"
#include "platform/platform_log.h"

namespace platform {

namespace {

using nlohmann::json;

// One read or the login.
struct Read {
  const CallRow* row = nullptr;
  std::string route;
  std::string path;  // after the base URL
  std::string body;
  // The title when the call was made. The session opened by a login belongs to this one, even if
  // set_title_id changes the title before the answer comes.
  std::string title_id;
  std::string device;  // the login's device digest
  AnyCall::Success succeed;
  OnError error;

  // These three come from the call's table row, so the send path asks the row how to treat a call
  // and does not test for single calls.
  bool opens_session() const { return row->session == Session::opens; }
  bool authenticated() const { return row->session == Session::needed; }
  bool retried() const { return row->retry == Retry::a_few_times; }
};

using Write = std::shared_ptr<QueuedWrite>;

// The keys must stay in step with record_from_json: pages loaded later read what is written here,
// and a key renamed in one place makes kept writes unreadable.
json record_to_json(const JournalRecord& record) {
  return json{{"seq", record.sequence},         {"call", record.call},
              {"request", record.request},      {"key", record.idempotency_key},
              {"title", record.owner.title_id}, {"account", record.owner.account_id},
              {"device", record.owner.device},  {"queued", record.queued_ms},
              {"reached", record.reached_ms}};
}

// A record kept before the time of its first try was kept reads as reached when loaded, as the
// desktop's journal reads one.
std::optional<JournalRecord> record_from_json(const json& item, int64_t loaded_ms) {
  // at() throws on a missing key and get() on a wrong type, and both exceptions derive from
  // json::exception. One bad record thus comes back as nullopt and the caller can go on with the
  // others.
  try {
    JournalRecord record;
    record.sequence = item.at("seq").get<uint64_t>();
    record.call = item.at("call").get<std::string>();
    record.request = item.at("request");
    record.idempotency_key = item.at("key").get<std::string>();
    record.owner = WriteOwner{item.at("title").get<std::string>(), item.at("account").get<std::string>(),
                              item.at("device").get<std::string>()};
    record.queued_ms = item.value("queued", int64_t{0});
    // The value is not zero, so pump does not take the next try for the first one and leaves this
    // time as it is.
    record.reached_ms = item.value("reached", loaded_ms);
    return record;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The client's state and both of its send paths. Reads go submit, execute, send_read, deliver, and
// may wait for a login or for earlier writes. Writes go submit_write, pump, write_answered,
// finish_write, one at a time from the front of the outbox. It is held by a shared_ptr so that
// callbacks can keep a weak one and lock it for as long as they run.
struct BrowserBackendClient::Impl : std::enable_shared_from_this<Impl> {
  // `settings` is declared before `title_id` and `backoff`, which are initialised from it after
  // the move. Trailing slashes of the base URL are cut because paths begin with "/v1/": "/api/"
  // becomes "/api", giving "/api/v1/" and not "/api//v1/".
  Impl(engine::MainThreadQueue& queue, BrowserBackendSettings chosen)
      : tasks(queue),
        settings(std::move(chosen)),
        title_id(settings.title_id),
        backoff(BackoffSettings{settings.retry_backoff, settings.retry_backoff_cap}, std::random_device{}()) {
    while (!settings.base_url.empty() && settings.base_url.back() == '/') settings.base_url.pop_back();
  }

  // Borrowed, so the queue has to outlive the client. Callbacks of the game go through it and so
  // run after the call that caused them has returned.
  engine::MainThreadQueue& tasks;
  BrowserBackendSettings settings;
  std::string title_id;
  // Set when the client is destroyed. A callback that has locked the Impl keeps it alive, so the
  // lock alone does not tell that the client is gone; callbacks check both.
  bool stopping = false;

  // Session.
  std::string ticket;
  // Title, account and device of the open session. It means something only once `ticket` is
  // filled, and decides which writes in the outbox may be sent now.
  WriteOwner owner;
  std::optional<Read> renewal;  // the login that opened the session, without its callbacks
  // Logins submitted and not finished, including one that waits between two tries. Session
  // renewals are not counted.
  int logins_in_flight = 0;
  bool login_failed = false;
  // True from a login's failed try until a login finishes. Meanwhile reads that need a session are
  // refused at once instead of being held for an outage of unknown length.
  bool login_retrying = false;
  std::string login_failure;
  // Owner of the latest login submitted, without an account. It lets writes made before the login
  // is answered be queued under the right device.
  std::optional<WriteOwner> login_device;
  std::vector<Read> held;  // reads made while the login's first try was on its way
  // While true, reads that need the session wait in `behind_earlier`, so that an inventory or
  // balance is not read before the older writes that change it have been settled.
  bool behind_earlier_writes = false;
  std::vector<Read> behind_earlier;
  // One renewal runs at a time; calls that need one meanwhile add themselves to `after_renewal`
  // and share its outcome.
  bool renewing = false;
  std::vector<std::function<void(bool)>> after_renewal;

  // Outbox: in the order made; those of other owners wait for a session of theirs.
  std::deque<Write> writes;
  // Kept above every sequence number loaded from storage.
  uint64_t next_sequence = 1;
  bool session_open = false;
  bool write_in_flight = false;  // a try is on its way, or the head waits for its next try
  int failures = 0;              // failed tries in a row of the write at the head
  Backoff backoff;

  std::weak_ptr<Impl> weak() { return weak_from_this(); }

  // ---- Storage ----
  engine::Result<> load_outbox();
  engine::Result<> store_outbox();

  // ---- Calls ----
  Read prepare(AnyCall made) const;
  void submit(Read read);
  void submit_write(AnyCall made);
  void refuse(const std::string& route, const OnError& error, std::string code, std::string message);
  void execute(Read read);
  // The number passed is that of the try being made, counted from 1.
  void send_login(std::shared_ptr<Read> login, int failures);
  void finish_login(Read& login, const Attempt& reply);
  // `done` gets the final reply, after the retries the row allows; replies that lead to another
  // try are not passed on.
  void send_read(std::shared_ptr<Read> read, const std::string& session, int attempt,
                 std::function<void(const Attempt&)> done);
  // `done` may run inside this call, when the ticket has already changed or no login has succeeded
  // yet; otherwise it runs when the renewal is answered.
  void renew_session(const std::string& stale_ticket, std::function<void(bool)> done);
  void deliver(const Read& read, const Attempt& reply);
  void post_error(const OnError& callback, BackendError error);
  BackendError error_of(const std::string& route, const Attempt& reply) const;
  std::string url_of(const std::string& path) const { return settings.base_url + path; }

  // ---- Outbox ----
  void open_session(const WriteOwner& session);
  void end_without_session(const WriteOwner& device, const BackendError& why);
  Write next_to_send() const;
  void pump();
  void write_answered(const Write& write, const Attempt& answer);
  void finish_write(const Write& write, const Attempt& answer);
  void end_expired(const Write& write, int64_t now);
  void keep_reached(const Write& write, int64_t reached_ms);
  void end_write(const Write& write, const BackendError& error);
  void remove_write(const Write& write);
  void release_reads_if_earlier_done();
};

// ============================================================================================
// Storage
// ============================================================================================

engine::Result<> BrowserBackendClient::Impl::load_outbox() {
  // Without a key the outbox lives in memory only; store_outbox makes the same test.
  if (settings.outbox_key.empty()) return {};
  auto kept = browser_storage_get(settings.outbox_key);
  if (!kept) return store_outbox();  // proves the storage can be written before anything is earned
  // Text that is not JSON gives a discarded value, which is not an array either, so one check
  // covers both cases.
  const json items = json::parse(*kept, nullptr, false);
  if (!items.is_array()) {
    platform_log().error("backend outbox: the kept writes in \"{}\" are unreadable; they are dropped",
                         settings.outbox_key);
    return store_outbox();
  }
  const int64_t loaded_ms = wall_clock_ms();
  for (const auto& item : items) {
    auto record = record_from_json(item, loaded_ms);
    // A kept name may no longer be in the table, or may name a call that is not a write; such an
    // entry is logged and skipped. The store at the end then removes it from storage as well.
    const CallRow* row = record ? row_named(record->call) : nullptr;
    if (!row || row->effect != Effect::write) {
      platform_log().error("backend outbox: a kept write cannot be sent ({}); it is dropped", item.dump());
      continue;
    }
    auto write = std::make_shared<QueuedWrite>();
    try {
      // Also a trial run: building the line throws if the kept request lacks a field its route
      // names. pump builds the same line without a catch, so an unusable record has to be dropped
      // here.
      write->route = wire::request_line(*row, record->request).route;
    } catch (const std::exception& bad) {
      platform_log().error("backend outbox: a kept write cannot be sent ({}); it is dropped", bad.what());
      continue;
    }
    // Kept sequences 7 and 9 make the next new write number 10. This must come before the record
    // is moved out below.
    next_sequence = std::max(next_sequence, record->sequence + 1);
    write->record = std::move(*record);
    write->row = row;
    // The callbacks went away with the page that made the write, so its outcome is logged instead
    // of reported, and pending_writes leaves it out.
    write->from_earlier_session = true;
    writes.push_back(std::move(write));
  }
  if (!writes.empty())
    platform_log().info("backend outbox: {} writes of an earlier session wait to be sent", writes.size());
  // Writes the cleaned list back. It also fixes the time given to records that had no "reached",
  // so the next load does not start their resend window afresh.
  return store_outbox();
}

// Rewrites the whole list at every change, so the stored text matches the deque whenever it
// succeeds. Callers decide what a failure means: loading fails, while later changes just log it.
engine::Result<> BrowserBackendClient::Impl::store_outbox() {
  if (settings.outbox_key.empty()) return {};
  json items = json::array();
  for (const auto& write : writes) items.push_back(record_to_json(write->record));
  return browser_storage_set(settings.outbox_key, items.dump());
}

// ============================================================================================
// Making calls
// ============================================================================================

void BrowserBackendClient::Impl::post_error(const OnError& callback, BackendError error) {
  // Callback and error are copied into the task, so it does not depend on the client still being
  // there when it runs.
  tasks.post([callback, error = std::move(error)] { callback(error); });
}

// Status 0 with a code other than "network_error" is how error_report tells a request that was
// refused here from one that failed on its way.
void BrowserBackendClient::Impl::refuse(const std::string& route, const OnError& error, std::string code,
                                        std::string message) {
  post_error(error, BackendError{route, 0, std::move(code), std::move(message)});
}

Read BrowserBackendClient::Impl::prepare(AnyCall made) const {
  // The request is coded before the callbacks are moved out of `made`. The title is also built
  // into the path now, so a later set_title_id does not redirect a read that is held.
  const wire::RequestLine line = wire::request_line(*made.row, wire::arguments(made));
  Read read;
  read.row = made.row;
  read.route = line.route;
  read.path = "/v1/" + wire::encode_path_segment(title_id) + line.path;
  read.body = line.body;
  read.title_id = title_id;
  // The digest stands for the device in the owner of writes; the device id itself goes out in the
  // login's body.
  if (made.is<LoginWithDevice>()) read.device = device_digest(made.request_of<LoginWithDevice>().device_id);
  read.succeed = std::move(made.succeed);
  read.error = std::move(made.fail);
  return read;
}

// Decides whether a read goes now, waits or is refused. The order of the tests matters: the login
// passes first, reads without a session come next, and only reads that have one can wait behind
// earlier writes. Reads that need no session go straight to execute.
void BrowserBackendClient::Impl::submit(Read read) {
  if (title_id.empty()) {
    refuse(read.route, read.error, "no_title_id", "the backend title id is not set");
    return;
  }
  if (read.opens_session()) {
    ++logins_in_flight;
    login_device = WriteOwner{read.title_id, "", read.device};
  } else if (read.authenticated() && ticket.empty()) {
    if (logins_in_flight > 0 && login_retrying) {
      refuse(read.route, read.error, "not_logged_in",
             "no session yet: the backend cannot be reached (" + login_failure +
                 "), and the login is tried again");
      return;
    }
    if (logins_in_flight > 0) {
      // The login's first try is still on its way, so the answer should come soon. finish_login
      // sends these on or refuses them, and send_login refuses them if that try has to be
      // repeated.
      held.push_back(std::move(read));
      return;
    }
    refuse(read.route, read.error, "not_logged_in",
           login_failed ? "the login failed, so there is no session" : "no login was made yet");
    return;
  } else if (read.authenticated() && behind_earlier_writes) {
    behind_earlier.push_back(std::move(read));
    return;
  }
  execute(std::move(read));
}

// Queues a write under an owner, keeps it, then tries to send. Unlike a read, a write made while
// the login is being retried is accepted, since it can wait in the outbox for the session.
void BrowserBackendClient::Impl::submit_write(AnyCall made) {
  QueuedWrite queued = queued_write(std::move(made));
  if (title_id.empty()) {
    refuse(queued.route, queued.fail, "no_title_id", "the backend title id is not set");
    return;
  }
  if (!ticket.empty()) {
    queued.record.owner = owner;
  } else if (logins_in_flight > 0 && login_device) {
    // The account is unknown until the login answers, so it stays empty here and open_session
    // fills it in. The flag makes reads of the new session wait for this write.
    queued.record.owner = WriteOwner{title_id, "", login_device->device};
    queued.before_session = true;
  } else {
    refuse(queued.route, queued.fail, "not_logged_in",
           login_failed ? "the login failed, so there is no session" : "no login was made yet");
    return;
  }
  queued.record.sequence = next_sequence++;
  queued.record.queued_ms = wall_clock_ms();
  auto write = std::make_shared<QueuedWrite>(std::move(queued));
  // Queued and stored before pump, so that the write is already kept when its first try leaves. If
  // another write is on its way or no session is open, pump does nothing and a later call to it
  // sends this one.
  writes.push_back(write);
  if (auto stored = store_outbox(); !stored) {
    // Not kept: it is still sent while the page stays open.
    platform_log().error("backend outbox: {}; {} is kept in memory only", stored.error().message,
                         write->route);
  }
  pump();
}

void BrowserBackendClient::Impl::execute(Read read) {
  if (read.opens_session()) {
    send_login(std::make_shared<Read>(std::move(read)), 1);
    return;
  }
  auto shared = std::make_shared<Read>(std::move(read));
  // The ticket used is remembered, so that after a 401 renew_session can tell whether that very
  // ticket is still the current one.
  const std::string session = ticket;
  auto self = weak();
  send_read(shared, session, 1, [self, shared, session](const Attempt& reply) {
    auto impl = self.lock();
    if (!impl || impl->stopping) return;
    if (reply.status == 401 && shared->authenticated()) {
      impl->renew_session(session, [self, shared](bool renewed) {
        auto impl = self.lock();
        if (!impl || impl->stopping) return;
        if (!renewed) {
          // Reported as a 401 with an empty body, which error_of turns into the code "http_error".
          impl->deliver(*shared, Attempt{401, "", "", std::nullopt});
          return;
        }
        // The reply to this second round is delivered whatever it is. Another 401 therefore
        // becomes an error and cannot start an endless cycle of renewals.
        impl->send_read(shared, impl->ticket, 1, [self, shared](const Attempt& again) {
          if (auto impl = self.lock(); impl && !impl->stopping) impl->deliver(*shared, again);
        });
      });
      return;
    }
    impl->deliver(*shared, reply);
  });
}

// Sends a read and repeats it while the verdict is try_again and tries are left. The same ticket
// is used throughout; a 401 is left to execute.
void BrowserBackendClient::Impl::send_read(std::shared_ptr<Read> read, const std::string& session,
                                           int attempt, std::function<void(const Attempt&)> done) {
  FetchRequest request{read->row->method == Method::get,
                       url_of(read->path),
                       read->authenticated() ? session : "",
                       "",
                       read->body,
                       settings.timeout};
  auto self = weak();
  browser_fetch(request, [self, read, session, attempt, done](const Attempt& reply) {
    auto impl = self.lock();
    if (!impl || impl->stopping) return;
    // A setting of 0 or less still gives one try. With 3, a failed first or second try is followed
    // by another, and the third reply goes to `done` as it is.
    const int attempts = std::max(1, impl->settings.max_attempts);
    if (!read->retried() || judge(reply, false) != Verdict::try_again || attempt >= attempts) {
      done(reply);
      return;
    }
    platform_log().info("backend: {} failed{} (try {} of {}): {}", read->route,
                        reply.status == 0 ? " in transport" : "", attempt, attempts, failure_text(reply));
    const auto wait = impl->backoff.delay(attempt, reply.retry_after);
    browser_after(wait, [self, read, session, attempt, done] {
      if (auto impl = self.lock(); impl && !impl->stopping) impl->send_read(read, session, attempt + 1, done);
    });
  });
}

// Sends the login and repeats it without a limit while the verdict is try_again. It stays counted
// in logins_in_flight between tries, so writes are still accepted meanwhile.
void BrowserBackendClient::Impl::send_login(std::shared_ptr<Read> login, int tries) {
  FetchRequest request{false, url_of(login->path), "", "", login->body, settings.timeout};
  auto self = weak();
  browser_fetch(request, [self, login, tries](const Attempt& reply) {
    auto impl = self.lock();
    if (!impl || impl->stopping) return;
    if (login->row->retry != Retry::until_answered || judge(reply, false) != Verdict::try_again) {
      impl->finish_login(*login, reply);
      return;
    }
    const auto wait = impl->backoff.delay(tries, reply.retry_after);
    const std::string failure = failure_text(reply);
    // From here on submit refuses new reads that need a session, and the ones already held are
    // refused below, so nobody waits for a login that may take hours.
    impl->login_retrying = true;
    impl->login_failure = failure;
    std::vector<Read> refused;
    refused.swap(impl->held);
    const std::string in = retry_wait_text(wait);
    // Just the first failure is a warning; a long outage then adds only info lines.
    if (tries == 1) {
      platform_log().warn("backend: {} failed ({}); trying again in {}, for as long as it takes",
                          login->route, failure, in);
    } else {
      platform_log().info("backend: {} try {} failed ({}); trying again in {}", login->route, tries, failure,
                          in);
    }
    const std::string why =
        "no session yet: the backend cannot be reached (" + failure + "), and the login is tried again";
    for (const auto& read : refused) impl->refuse(read.route, read.error, "not_logged_in", why);
    browser_after(wait, [self, login, tries] {
      if (auto impl = self.lock(); impl && !impl->stopping) impl->send_login(login, tries + 1);
    });
  });
}

// Ends a login that got a final reply. All state is updated first, then callbacks are posted and
// the outbox is started, so that whatever follows sees the new session or its absence.
void BrowserBackendClient::Impl::finish_login(Read& login, const Attempt& reply) {
  std::optional<wire::LoginAnswer> answer;
  BackendError error;
  if (reply.status >= 200 && reply.status < 300) {
    const json parsed = json::parse(reply.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      // A success status with an unreadable answer opens no session; it is handled as a failed
      // login with the code "bad_response".
      answer = wire::parse_login(parsed);
    } catch (const wire::WireError& bad) {
      error = BackendError{login.route, reply.status, "bad_response", bad.what()};
    }
  } else {
    error = error_of(login.route, reply);
  }
  --logins_in_flight;
  login_retrying = false;
  std::vector<Read> released;
  if (answer) {
    ticket = answer->session_ticket;
    owner = WriteOwner{login.title_id, answer->result.account_id, login.device};
    renewal = login;
    // The copy repeats the login's request for renewals. Its callbacks are dropped because the
    // caller has its one answer already.
    renewal->succeed = nullptr;
    renewal->error = nullptr;
    login_failed = false;
    // Set for every new session, even with an empty outbox: open_session below checks the writes
    // and sends these reads at once if none stands in their way.
    behind_earlier_writes = true;
    for (auto& read : held) behind_earlier.push_back(std::move(read));
    held.clear();
  } else {
    // If an earlier login gave a ticket, that session goes on and a failed second login does not
    // count as having none.
    if (ticket.empty()) login_failed = true;
    // With another login still under way the held reads keep waiting, as it may yet open the
    // session.
    if (logins_in_flight == 0) released.swap(held);
  }
  const bool refused_for_good = !answer && ticket.empty() && logins_in_flight == 0;

  if (answer) {
    platform_log().info("backend: logged in{}", answer->result.newly_created ? " (new account)" : "");
    // Posted before open_session starts the waiting reads and writes, so the login's success is in
    // the queue ahead of their results.
    tasks.post([succeed = login.succeed, result = std::any(answer->result)] { succeed(result); });
    open_session(owner);
  } else {
    platform_log().warn("backend: {}", error_report(error));
    post_error(login.error, error);
    const std::string why = "the login failed, so there is no session (" + error_report(error) + ")";
    for (const auto& waiting : released) refuse(waiting.route, waiting.error, "not_logged_in", why);
    if (refused_for_good)
      end_without_session(WriteOwner{login.title_id, "", login.device},
                          BackendError{login.route, 0, "not_logged_in", why});
  }
}

// Gets a new ticket by repeating the login once. There is no retry here; each waiting call decides
// what a failure means: a read reports its 401, a write waits and tries again.
void BrowserBackendClient::Impl::renew_session(const std::string& stale_ticket,
                                               std::function<void(bool)> done) {
  // Two reads may both be refused with the same ticket. The first reply renews it; when the second
  // arrives the ticket differs already, so it goes on with the new one without another login.
  if (ticket != stale_ticket) {  // renewed meanwhile
    done(!ticket.empty());
    return;
  }
  if (!renewal) {
    done(false);
    return;
  }
  // Added before the test of `renewing`, so that a call arriving during a renewal is answered by
  // that one.
  after_renewal.push_back(std::move(done));
  if (renewing) return;
  renewing = true;
  FetchRequest request{false, url_of(renewal->path), "", "", renewal->body, settings.timeout};
  auto self = weak();
  browser_fetch(request, [self](const Attempt& reply) {
    auto impl = self.lock();
    if (!impl || impl->stopping) return;
    bool renewed = false;
    if (reply.status == 200) {
      const json parsed = json::parse(reply.body, nullptr, false);
      try {
        if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
        const auto answer = wire::parse_login(parsed);
        impl->ticket = answer.session_ticket;
        renewed = true;
        platform_log().info("backend: session renewed");
        // Writes are sent by owner, so the owner must follow the ticket. Otherwise writes of the
        // first account would go out under the second one's session.
        if (answer.result.account_id != impl->owner.account_id) {
          platform_log().warn("backend: the renewed session belongs to another account than the first");
          impl->owner.account_id = answer.result.account_id;
          impl->open_session(impl->owner);
        }
      } catch (const wire::WireError& bad) {
        platform_log().warn("backend: session renewal answer unreadable: {}", bad.what());
      }
    } else {
      platform_log().warn("backend: session renewal failed: {}",
                          error_report(impl->error_of(impl->renewal->route, reply)));
    }
    impl->renewing = false;
    std::vector<std::function<void(bool)>> waiting;
    // Swapped out and `renewing` cleared before the callbacks run: they start new requests, and a
    // renewal asked for meanwhile must begin a new list, not change the one being walked.
    waiting.swap(impl->after_renewal);
    for (auto& then : waiting) then(renewed);
  });
}

BackendError BrowserBackendClient::Impl::error_of(const std::string& route, const Attempt& reply) const {
  if (reply.status == 0) return BackendError{route, 0, "network_error", reply.transport_error};
  BackendError error{route, reply.status, "", ""};
  // A false result leaves code and message empty, so both are filled here. The excerpt is cut to
  // 120 bytes to keep a whole error page out of the report.
  if (!wire::parse_error(reply.body, error.code, error.message)) {
    error.code = "http_error";
    std::string excerpt = reply.body.substr(0, 120);
    error.message = excerpt.empty() ? "an answer without an error body" : "unexpected answer: " + excerpt;
  }
  return error;
}

void BrowserBackendClient::Impl::deliver(const Read& read, const Attempt& reply) {
  if (reply.status >= 200 && reply.status < 300) {
    // An empty body is read as {}. That satisfies a call without an answer, such as
    // UpdateStatistics, while for the others the missing field becomes "bad_response".
    const json parsed = json::parse(reply.body.empty() ? "{}" : reply.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      std::any value = wire::parse_answer(*read.row, parsed);
      tasks.post([succeed = read.succeed, value = std::move(value)] { succeed(value); });
    } catch (const wire::WireError& bad) {
      post_error(read.error, BackendError{read.route, reply.status, "bad_response", bad.what()});
    }
    return;
  }
  const BackendError error = error_of(read.route, reply);
  // Failures of the network or the server are logged; other refusals are just told to the caller,
  // who may expect them, such as too little currency.
  if (reply.status == 0 || reply.status >= 500) platform_log().warn("backend: {}", error_report(error));
  post_error(read.error, error);
}

// ============================================================================================
// Outbox
// ============================================================================================

void BrowserBackendClient::Impl::open_session(const WriteOwner& session) {
  // Lets next_to_send hand out writes. Nothing sets it back, so a later failed login does not stop
  // the outbox.
  session_open = true;
  // Writes made before any login answered belong to this session's account from now on.
  bool changed = false;
  for (auto& write : writes) {
    if (write->record.owner.account_id.empty() && write->record.owner.sent_in(session)) {
      // Stored right after the loop, so that a page reloaded before these writes are sent still
      // knows which account they belong to.
      write->record.owner.account_id = session.account_id;
      changed = true;
    }
  }
  if (changed) {
    if (auto stored = store_outbox(); !stored)
      platform_log().warn("backend outbox: {}", stored.error().message);
  }
  // Reads first: if no earlier write stands in their way, they go out before pump starts the next
  // write.
  release_reads_if_earlier_done();
  pump();
}

// Checked when a session opens and after each write that ends. The reads wait until no write of
// this owner from an earlier page or from before the login is left; writes made within the session
// and those of other owners do not hold them back.
void BrowserBackendClient::Impl::release_reads_if_earlier_done() {
  if (!behind_earlier_writes) return;
  for (const auto& write : writes) {
    if ((write->from_earlier_session || write->before_session) && write->record.owner.sent_in(owner)) return;
  }
  behind_earlier_writes = false;
  // Taken out of the member first, then executed directly: going through submit again would repeat
  // checks these reads have passed.
  std::vector<Read> released;
  released.swap(behind_earlier);
  for (auto& read : released) execute(std::move(read));
}

void BrowserBackendClient::Impl::end_without_session(const WriteOwner& device, const BackendError& why) {
  // Collected first because end_write erases from `writes`, which would invalidate the loop's
  // iterators.
  std::vector<Write> ended;
  for (const auto& write : writes) {
    // Matches the owner exactly, with its empty account. Writes loaded from storage are spared and
    // wait for a later login.
    if (!write->from_earlier_session && write->record.owner == device) ended.push_back(write);
  }
  for (const auto& write : ended) end_write(write, why);
}

Write BrowserBackendClient::Impl::next_to_send() const {
  if (!session_open || ticket.empty()) return nullptr;
  for (const auto& write : writes) {
    // The first match is the oldest write of this owner. Writes of other accounts ahead of it are
    // passed over, so they keep their place without blocking it.
    if (write->record.owner.sent_in(owner)) return write;
  }
  return nullptr;
}

// Sends the next write unless one is busy. `write_in_flight` is what keeps writes in order: it
// stays set through renewals and back-off waits, so this can be called at any time without a later
// write overtaking.
void BrowserBackendClient::Impl::pump() {
  if (stopping || write_in_flight) return;
  Write write = next_to_send();
  if (!write) return;
  const int64_t now = wall_clock_ms();
  // Tested before every try, also a repeated one, so a write that keeps failing can end here
  // although the retries themselves have no limit.
  if (resend_expired(write->record, now, settings.resend_within)) {
    end_expired(write, now);
    // Goes on with the next write. end_expired has taken at least one out of the outbox, so the
    // recursion comes to an end.
    pump();
    return;
  }
  write_in_flight = true;
  // Kept before the request can reach the server; taken back when it cannot have.
  const bool first_reach = write->record.reached_ms == 0;
  if (first_reach) keep_reached(write, now);
  // Built anew from the record for each try. Repeats, even after a reload, thus carry the same
  // request and idempotency key, by which a server can recognise them, while the ticket is the
  // current one.
  const wire::RequestLine line = wire::request_line(*write->row, write->record.request);
  FetchRequest request{write->row->method == Method::get,
                       url_of("/v1/" + wire::encode_path_segment(write->record.owner.title_id) + line.path),
                       write->row->session == Session::needed ? ticket : "",
                       write->record.idempotency_key,
                       line.body,
                       settings.timeout};
  auto self = weak();
  browser_fetch(request, [self, write, first_reach](const Attempt& answer) {
    auto impl = self.lock();
    if (!impl || impl->stopping) return;
    // Only the first try may take the time back. After a later undelivered try, an earlier one may
    // still have reached the server, so the resend window must go on counting.
    if (first_reach && answer.not_delivered) impl->keep_reached(write, 0);
    impl->write_answered(write, answer);
  });
}

// If storing fails the new time still counts in memory, and the write is sent all the same.
void BrowserBackendClient::Impl::keep_reached(const Write& write, int64_t reached_ms) {
  write->record.reached_ms = reached_ms;
  if (auto stored = store_outbox(); !stored)
    platform_log().warn("backend outbox: {}", stored.error().message);
}

void BrowserBackendClient::Impl::end_expired(const Write& write, int64_t now) {
  // The count belongs to the write at the head, which leaves now; the next one starts with a fresh
  // back-off.
  failures = 0;
  // Looked up while the write is still in the outbox. A purchase must not be sent when the
  // subtraction paying for it has expired, so both end together.
  const Write unpaid = purchase_paid_by(writes, write);
  const ExpiredWrite ended = expired_write(*write, unpaid.get(), now);
  platform_log().error("{}", ended.log_line);
  end_write(write, ended.error);
  if (unpaid) end_write(unpaid, *ended.unpaid_error);
  release_reads_if_earlier_done();
}

// Acts on the reply of the write at the head. "Answered" covers refusals too, which finish_write
// sorts out; in the other two cases the write stays in the outbox and is sent again.
void BrowserBackendClient::Impl::write_answered(const Write& write, const Attempt& answer) {
  auto self = weak();
  switch (judge(answer, write->row->session == Session::needed)) {
    case Verdict::answered:
      if (failures > 0)
        platform_log().info("backend: {} answered after {} tries", write->route, failures + 1);
      // Both are reset before the next pump, which would otherwise return at once and leave the
      // outbox standing.
      failures = 0;
      write_in_flight = false;
      finish_write(write, answer);
      pump();
      return;
    case Verdict::renew_session:
      renew_session(ticket, [self](bool renewed) {
        auto impl = self.lock();
        if (!impl || impl->stopping) return;
        if (renewed) {
          // The write is still in the outbox, so pump sends it again with the new ticket. This
          // does not count as a failed try.
          impl->write_in_flight = false;
          impl->pump();
          return;
        }
        // A failed renewal counts as a failed try of the write, so repeated ones wait longer. The
        // flag stays set during the wait.
        const auto wait = impl->backoff.delay(++impl->failures);
        browser_after(wait, [self] {
          if (auto impl = self.lock(); impl && !impl->stopping) {
            impl->write_in_flight = false;
            impl->pump();
          }
        });
      });
      return;
    case Verdict::try_again: {
      ++failures;
      // `failures` has just been raised, so the first wait is computed for 1. The server's own
      // wish for a delay, if it sent one, goes into it.
      const auto wait = backoff.delay(failures, answer.retry_after);
      if (failures == 1) {
        platform_log().warn("backend: {} is not saved yet ({}); trying again in {}, for as long as it takes",
                            write->route, failure_text(answer), retry_wait_text(wait));
      } else {
        platform_log().info("backend: {} try {} failed ({}); trying again in {}", write->route, failures,
                            failure_text(answer), retry_wait_text(wait));
      }
      browser_after(wait, [self] {
        if (auto impl = self.lock(); impl && !impl->stopping) {
          impl->write_in_flight = false;
          impl->pump();
        }
      });
      return;
    }
  }
}

void BrowserBackendClient::Impl::finish_write(const Write& write, const Attempt& answer) {
  // A purchase paid by this subtraction is not sent when the subtraction is refused.
  const bool refused = answer.status < 200 || answer.status >= 300;
  // Must come before remove_write, while the subtraction is still in the outbox to be matched with
  // its purchase.
  const Write unpaid = refused ? purchase_paid_by(writes, write) : nullptr;
  // Taken out before the outcome is posted, so pending_writes no longer counts it. The end_write
  // calls below remove it a second time, which does nothing.
  remove_write(write);
  if (!refused) {
    const json parsed = json::parse(answer.body.empty() ? "{}" : answer.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      std::any value = wire::parse_answer(*write->row, parsed);
      if (write->from_earlier_session) {
        platform_log().info("backend: {} left by an earlier session is saved", write->route);
      } else {
        tasks.post([succeed = write->succeed, value = std::move(value)] { succeed(value); });
      }
    } catch (const wire::WireError& bad) {
      end_write(write, BackendError{write->route, answer.status, "bad_response", bad.what()});
    }
  } else {
    end_write(write, error_of(write->route, answer));
  }
  if (unpaid) {
    // The purchase was not sent, hence status 0. Its message names the refused subtraction and
    // why, as the player's real problem lies there.
    end_write(unpaid, BackendError{unpaid->route, 0, "payment_refused",
                                   "not sent: the subtraction paying for it was refused (" + write->route +
                                       ": " + failure_text(answer) + ")"});
  }
  release_reads_if_earlier_done();
}

// Ends a write with an error. The caller must pass a pointer of its own, not an element of
// `writes`: remove_write erases that element, and the write is still used afterwards.
void BrowserBackendClient::Impl::end_write(const Write& write, const BackendError& error) {
  remove_write(write);
  if (write->from_earlier_session) {
    platform_log().warn("backend: a write left by an earlier session was refused: {}", error_report(error));
  } else {
    post_error(write->fail, error);
  }
}

// Does nothing for a write that is gone already, so it may be called twice for one. If storing
// fails, the stored list still holds the write until a later store succeeds.
void BrowserBackendClient::Impl::remove_write(const Write& write) {
  auto at = std::find(writes.begin(), writes.end(), write);
  if (at == writes.end()) return;
  writes.erase(at);
  if (auto stored = store_outbox(); !stored)
    platform_log().warn("backend outbox: {}", stored.error().message);
}

// ============================================================================================
// The client
// ============================================================================================

engine::Result<std::unique_ptr<BrowserBackendClient>> BrowserBackendClient::create(
    engine::MainThreadQueue& tasks, BrowserBackendSettings settings) {
  const std::string& url = settings.base_url;
  // An empty address and one starting with "/" are accepted, as a browser resolves them against
  // the page's own site. A bare host name is refused because it would be taken for a relative
  // path.
  if (!url.empty() && url.front() != '/' && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    return engine::Error{"the backend address \"" + url + "\" is not an http:// or https:// URL"};
  }
  auto impl = std::make_shared<Impl>(tasks, std::move(settings));
  // Storage that cannot be written makes the creation fail, so the game learns it before any write
  // has been earned and lost.
  if (auto loaded = impl->load_outbox(); !loaded)
    return engine::Error{"the writes the player earns could not be kept: " + loaded.error().message};
  return std::unique_ptr<BrowserBackendClient>(new BrowserBackendClient(std::move(impl)));
}

BrowserBackendClient::BrowserBackendClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Replies and timers still to come find the flag or a dead weak pointer and do nothing. Writes not
// yet answered stay in storage for the next page. Tasks already posted hold copies of what they
// need and are not stopped by this.
BrowserBackendClient::~BrowserBackendClient() { impl_->stopping = true; }

const std::string& BrowserBackendClient::title_id() const { return impl_->title_id; }
// Applies to calls made from now on. Queued writes carry their title in their own record, and the
// open session is left as it is.
void BrowserBackendClient::set_title_id(std::string title_id) { impl_->title_id = std::move(title_id); }

void BrowserBackendClient::send(AnyCall call) {
  if (call.row->effect == Effect::write) {
    impl_->submit_write(std::move(call));
  } else {
    impl_->submit(impl_->prepare(std::move(call)));
  }
}

PendingWrites BrowserBackendClient::pending_writes() const {
  PendingWrites pending;
  for (const auto& write : impl_->writes) {
    if (write->from_earlier_session) continue;
    // Before a session opens it is not known whose writes will be sent, so all made on this page
    // count; afterwards just those that go out in the current session.
    if (impl_->session_open ? write->record.owner.sent_in(impl_->owner) : true) ++pending.count;
  }
  // A login being retried counts as retrying even with no writes waiting, as it shows equally that
  // the backend cannot be reached.
  pending.retrying = (pending.count > 0 && impl_->failures > 0) || impl_->login_retrying;
  return pending;
}

}  // namespace platform
