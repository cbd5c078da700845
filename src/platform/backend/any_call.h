// One backend call with its types erased: its row in the call table, its request, and the
// caller's two callbacks. Every client takes calls in this form (BackendClient::send), so each
// client is written once for all the calls of the table instead of once per call.
#pragma once

#include <any>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/backend/backend_calls.h"

namespace platform {

struct AnyCall {
  // Runs the caller's success callback with the answer, a Call::Answer held in the std::any.
  using Success = std::function<void(const std::any& answer)>;

  const CallRow* row = nullptr;
  std::any request;                            // the Call::Request
  std::type_index answer_type = typeid(void);  // Call::Answer, the type `succeed` takes
  // Exactly one of the two is meant to run, once. Both are always callable: a callback the
  // caller left empty does nothing.
  Success succeed;
  OnError fail;

  template <class Call>
  static AnyCall of(typename Call::Request request, OnSuccess<typename Call::Answer> ok, OnError error) {
    static_assert(is_backend_call<Call>, "a call must be listed in BackendCalls (backend_calls.h)");
    using Answer = typename Call::Answer;
    AnyCall call;
    call.row = &Call::row;
    call.request = std::move(request);
    call.answer_type = typeid(Answer);
    call.succeed = [ok = std::move(ok)](const std::any& answer) {
      if (ok) ok(std::any_cast<const Answer&>(answer));
    };
    call.fail = [error = std::move(error)](const BackendError& failure) {
      if (error) error(failure);
    };
    return call;
  }

  template <class Call>
  bool is() const {
    return row == &Call::row;
  }
  // The request of a call made as `Call`; throws std::bad_any_cast for any other call.
  template <class Call>
  const typename Call::Request& request_of() const {
    return std::any_cast<const typename Call::Request&>(request);
  }
};

}  // namespace platform
