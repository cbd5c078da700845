// How much of a profile's storage waits for the disk. A player's profile keeps every sync, so
// that what they earned survives a power loss; a throwaway profile (bots, replays) is removed at
// exit, so none of its writes wait for the disk: neither the embedded backend's commits nor the
// outbox journal's records.
#pragma once

namespace app {

enum class ProfileSync {
  full,  // the backend's commits and the outbox journal's records are synced before they count
  none,  // nothing is synced: the data is thrown away at exit
};

}  // namespace app
