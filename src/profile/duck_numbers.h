// A duck is known by its number 0 to 10. The number picks its skin texture (`duck0`..`duck10`),
// its selection frame, and for the buyable ducks 1 to 9 its store button and its inventory item
// ("duck1".."duck9" of catalog version "1"). These helpers map numbers to those fields.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/object_ref.h"

namespace game {

class gamemanager;

inline constexpr int32_t kFirstBuyableDuck = 1;
inline constexpr int32_t kLastBuyableDuck = 9;
inline constexpr int32_t kLastDuck = 10;
inline constexpr const char* kDuckCatalogVersion = "1";
// Coins for one random duck from the store.
inline constexpr int32_t kDuckPrice = 100;

// "duck" followed by the number, e.g. "duck3".
std::string duck_item_id(int32_t duck);
// The store button field of a buyable duck (1 to 9).
engine::ObjectRef& store_button_of(gamemanager& hub, int32_t duck);

}  // namespace game
