// Turning a write call into what the outbox queues, for every client that keeps writes: its
// journal record with the request coded as on the wire and an Idempotency-Key fixed now, and the
// digest that names the device a write belongs to (the device id itself is a credential and is
// never written to disk).
#pragma once

#include <string>

#include "platform/backend/any_call.h"
#include "platform/backend/write_outbox.h"

namespace platform {

// A digest of the device id, the same for the same id on every start.
std::string device_digest(const std::string& device_id);

// 32 random hexadecimal digits.
std::string new_idempotency_key();

// The write `made` (a row with Effect::write) as the outbox queues it, its callbacks moved in,
// its owner not set yet.
QueuedWrite queued_write(AnyCall made);

}  // namespace platform
