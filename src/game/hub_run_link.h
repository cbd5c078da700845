// The hub's side of the gameplay seam: the RunHub that gameplay components find through the hub's
// object. The hub holds one as a member and registers it when the hub component is created; each
// call forwards to the hub (the finish clears the level, a lasting trap ends the run).
#pragma once

#include <cstdint>

#include "engine/core/object_ref.h"
#include "gameplay/run_hub.h"

namespace game {

class gamemanager;

class HubRunLink final : public RunHub {
 public:
  explicit HubRunLink(gamemanager& hub) : hub_(hub) {}

  void finish_reached() override;
  void lasting_trap_hit() override;
  int32_t duckcount() const override;
  int32_t currentlevel() const override;
  engine::ObjectRef mother_duck() const override;

 private:
  gamemanager& hub_;
};

}  // namespace game
