// 40 degrees per second about the object's own +y, scaled by the frame's delta time.
#include "gameplay/rotate.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {

void rotate::update() { transform().rotate_self({0.0f, 40.0f * scene().clock().delta_time(), 0.0f}); }

}  // namespace game
