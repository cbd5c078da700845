// fetch() through EM_JS: the JS side calls back into the exported completion with the request's
// number, so no C++ object is ever reached from JS after it is gone.
#include "platform/backend/browser_fetch.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <map>

namespace platform {

namespace {

// Callbacks of the requests still on their way, by request number. An entry is added before its
// fetch starts and taken out by the first completion that carries its number. There is no lock,
// since the client runs on a single thread.
std::map<int, std::function<void(const Attempt&)>>& in_flight() {
  static std::map<int, std::function<void(const Attempt&)>> requests;
  return requests;
}

// clang-format off
EM_JS(void, start_fetch, (int id, int get, const char* url, const char* ticket, const char* key,
                          const char* body, int timeout_ms), {
  const headers = {};
  const session = UTF8ToString(ticket);
  if (session) headers['Authorization'] = 'Bearer ' + session;
  const idempotency = UTF8ToString(key);
  if (idempotency) headers['Idempotency-Key'] = idempotency;
  const init = {method: get ? 'GET' : 'POST', headers: headers, cache: 'no-store'};
  if (!get) {
    headers['Content-Type'] = 'application/json';
    init.body = UTF8ToString(body);
  }
  const target = UTF8ToString(url);
  const abort = new AbortController();
  init.signal = abort.signal;
  const timer = setTimeout(() => abort.abort(), timeout_ms);
  const finish = (status, text, retryAfter, failure, unsent) => {
    clearTimeout(timer);
    const pass = (s) => {
      const size = lengthBytesUTF8(s) + 1;
      const pointer = _malloc(size);
      stringToUTF8(s, pointer, size);
      return pointer;
    };
    const textPointer = pass(text), retryPointer = pass(retryAfter), failurePointer = pass(failure);
    _ducktrail_fetch_done(id, status, textPointer, retryPointer, failurePointer, unsent ? 1 : 0);
    _free(textPointer);
    _free(retryPointer);
    _free(failurePointer);
  };
  // Offline, the request cannot reach the server: it is not made, and the outbox knows the write
  // was not delivered (fetch's own failures cannot tell a lost answer from a refused connection).
  if (navigator.onLine === false) {
    // Finishing through a zero timeout keeps the order of a real fetch: the callback runs only
    // after browser_fetch has returned to its caller. Status 0 means no HTTP answer came.
    setTimeout(() => finish(0, '', '', 'could not reach ' + target + ' (the browser is offline)', true), 0);
    return;
  }
  fetch(target, init)
      .then((response) => response.text().then(
          (text) => finish(response.status, text, response.headers.get('Retry-After') || '', '')))
      .catch((error) => finish(0, '', '', abort.signal.aborted
          ? 'no answer from ' + target + ' within ' + timeout_ms + ' ms'
          : 'could not reach ' + target + ' (' + error.message + ')'));
});
// clang-format on

void run_timer(void* user) {
  // Takes over the heap-allocated function that browser_after handed to the timer; a timeout fires
  // once, so it is deleted here exactly once.
  auto* then = static_cast<std::function<void()>*>(user);
  (*then)();
  delete then;
}

}  // namespace

// Starts one try and returns at once; retrying is left to the caller. The timeout covers reading
// the body as well as waiting for the headers, because the abort timer is cleared only when the
// try finishes.
void browser_fetch(const FetchRequest& request, std::function<void(const Attempt&)> done) {
  static int next_id = 1;
  const int id = next_id++;
  in_flight()[id] = std::move(done);
  // The pointers need to live only for this call: the JS side turns each one into its own string
  // before it returns, so the request may be destroyed afterwards.
  start_fetch(id, request.get ? 1 : 0, request.url.c_str(), request.session_ticket.c_str(),
              request.idempotency_key.c_str(), request.body.c_str(),
              static_cast<int>(request.timeout.count()));
}

void browser_after(std::chrono::milliseconds wait, std::function<void()> then) {
  emscripten_set_timeout(run_timer, static_cast<double>(wait.count()),
                         new std::function<void()>(std::move(then)));
}

}  // namespace platform

// Called from JS when a try ends. The three strings are freed as soon as this returns, so their
// pointers must not be kept.
extern "C" EMSCRIPTEN_KEEPALIVE void ducktrail_fetch_done(int id, int status, const char* body,
                                                          const char* retry_after, const char* failure,
                                                          int not_sent) {
  auto& requests = platform::in_flight();
  auto found = requests.find(id);
  // A number that was already completed is ignored, so a callback runs at most once.
  if (found == requests.end()) return;
  // The callback leaves the map before it runs, so it can start another fetch without its own
  // entry still being there.
  auto done = std::move(found->second);
  requests.erase(found);
  platform::Attempt attempt;
  attempt.status = status;
  attempt.body = body;
  attempt.transport_error = failure;
  attempt.not_delivered = not_sent != 0;
  // An empty string means there was no Retry-After header or no answer, and the field then keeps
  // its default.
  if (*retry_after) attempt.retry_after = platform::parse_retry_after(retry_after);
  done(attempt);
}
