// Every request of the offline client fails with its code and message, delivered on the main
// thread.
#include "platform/backend/offline_backend_client.h"

#include "platform/backend/backend_wire.h"

namespace platform {

void OfflineBackendClient::send(AnyCall call) {
  BackendError refusal{wire::report_route(call), 0, code_, message_};
  tasks_.post([fail = std::move(call.fail), refusal = std::move(refusal)] { fail(refusal); });
}

}  // namespace platform
