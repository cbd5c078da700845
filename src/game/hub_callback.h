// Wraps a backend callback of the hub so that it reaches the hub through its object handle.
// Answers arrive frames after the request; the hub normally lives as long as the scene, but if
// its object has been destroyed meanwhile the answer is dropped instead of touching a dead hub.
#pragma once

#include <utility>

#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game {

// hub_callback(*this, [](gamemanager& hub, const T& value) {...}) -> callable as (const T&).
template <class Handler>
auto hub_callback(gamemanager& hub, Handler handler) {
  return [self = hub.object().ref(), handler = std::move(handler)](const auto&... answer) {
    engine::GameObject* object = self.get();
    if (object == nullptr) return;
    if (auto* alive = object->get_component<gamemanager>()) handler(*alive, answer...);
  };
}

}  // namespace game
