// The autoplay bot's menu flow and steering.
//
// Steering works like a player's thumb: the steering turns the duck by the total horizontal
// drag, so the bot computes the drag offset that gives the heading it wants and moves its
// finger to (where the touch began) + (wanted offset - offset when the touch began). When the
// finger would leave the screen it lifts and puts it down again at the centre. The heading it
// wants comes from autoplay_path, given what the bot reads of the river ahead and of how the
// duck swims (her push, her body's drag, her box).
#include "app/game/autoplay_bot.h"

#include <algorithm>
#include <cmath>
#include <glm/mat4x4.hpp>
#include <iomanip>
#include <limits>

#include "app/game/autoplay_path.h"
#include "app/game/hub_view.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_component_of.h"
#include "engine/ui/ui_layout.h"

namespace app {
namespace {

constexpr float kMaxHeading = 60.0f;                 // degrees; the steering allows 75
constexpr float kBankBeyondOutermostMarker = 0.65f;  // where the bank stops her, past the outermost marker
constexpr int kFramesBetweenTaps = 20;
constexpr uint64_t kFramesPerObstacleList = 135;
constexpr uint64_t kFramesPerWayOn = 10;
constexpr uint64_t kFramesPerHeading = 3;

// The x extent and z of the first collider of an object, in world space.
struct Extent {
  float min_x, max_x, min_z, max_z;
};

std::optional<Extent> collider_extent(const engine::GameObject& object) {
  const engine::Collider* collider = engine::first_collider(object);
  if (!collider || !collider->enabled()) return std::nullopt;
  const glm::mat4 world = object.transform().world_matrix();
  glm::vec3 half{0.5f};
  if (auto* box = dynamic_cast<const engine::BoxCollider*>(collider)) half = box->size * 0.5f;
  if (auto* sphere = dynamic_cast<const engine::SphereCollider*>(collider)) half = glm::vec3(sphere->radius);
  Extent extent{1e9f, -1e9f, 1e9f, -1e9f};
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 local =
        collider->center + glm::vec3((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                                     (corner & 4) ? half.z : -half.z);
    const glm::vec3 point = glm::vec3(world * glm::vec4(local, 1.0f));
    extent.min_x = std::min(extent.min_x, point.x);
    extent.max_x = std::max(extent.max_x, point.x);
    extent.min_z = std::min(extent.min_z, point.z);
    extent.max_z = std::max(extent.max_z, point.z);
  }
  return extent;
}

// Every object of the world, parents before children. The visitor returns false to skip what
// lies below the object, or `stop` to end the walk.
template <class Visit>
void walk_objects(engine::GameObject& object, Visit& visit, bool& stop) {
  if (!visit(object, stop) || stop) return;
  for (engine::Transform* child : object.transform().children()) {
    walk_objects(child->object(), visit, stop);
    if (stop) return;
  }
}

template <class Visit>
void for_each_object(const engine::Scene& scene, Visit visit) {
  bool stop = false;
  for (const engine::ObjectRef& root : scene.root_objects())
    if (root) {
      walk_objects(*root, visit, stop);
      if (stop) return;
    }
}

// A registered component type by its scene name (nullptr when there is none).
const engine::ComponentType* registered_type(const char* name) {
  return engine::ComponentRegistry::instance().find(name);
}

}  // namespace

AutoplayBot::AutoplayBot(std::ostream* record) : record_(record) {
  // Enough digits that a recorded position reads back as the same float.
  if (record_) *record_ << std::setprecision(std::numeric_limits<float>::max_digits10);
}

void AutoplayBot::before_frame(engine::Scene& scene) {
  if (release_next_frame_) {
    touch(scene, engine::TouchPhase::ended, *release_next_frame_);
    release_next_frame_.reset();
    return;
  }
  if (!hub_object_) {
    engine::Component* hub = find_component_by_type(scene, "gamemanager");
    if (!hub) return;
    hub_object_ = hub->object().ref();
  }
  engine::Component* hub = component_of_type(*hub_object_, "gamemanager");
  engine::ObjectRef steering_object = touchmanager_field_.read(*hub);
  if (steering_object && steering_object->active_in_hierarchy()) {
    if (engine::Component* steering = component_of_type(*steering_object, "touchmanager")) {
      steer(scene, *hub, *steering);
      return;
    }
  }
  if (finger_down_) lift_finger(scene);
  play_menus(scene, *hub);
}

void AutoplayBot::play_menus(engine::Scene& scene, engine::Component& hub) {
  if (wait_frames_ > 0) {
    --wait_frames_;
    return;
  }
  // Give the login and the profile load time to answer, so a first-time player's tutorial
  // starts by itself rather than after a press of the start button.
  const uint64_t frame = scene.clock().frame_count();
  if (!read_string_field(hub, "myid").empty()) {
    if (logged_in_frame_ == 0) logged_in_frame_ = frame;
  } else if (frame < 180) {
    return;
  }
  if (logged_in_frame_ != 0 && frame < logged_in_frame_ + 45) return;

  auto shown = [&](const char* field) {
    engine::ObjectRef object = read_ref_field(hub, field);
    return object && object->active_in_hierarchy();
  };
  if (shown("GrantDuckScreen")) {
    choose_new_skin_ = true;  // a new duck: wear it, as a player would
    tap_button_with_operation(scene, "CloseGrantDuckScreen");
    return;
  }
  if (tap_button_with_operation(scene, "tutorial_prizebutton_pressed")) return;
  if (shown("storepanel_UI")) {
    if (shown("storepanel_cover_tutorial_prize") && read_int_field(hub, "coins") >= 100 &&
        tap_button_with_operation(scene, "BuyDuck"))
      return;
    if (choose_new_skin_) {
      // The newest duck is the owned one among ducks 1 to 9 (a fresh account owns one).
      for (int duck = 9; duck >= 1; --duck) {
        engine::ObjectRef button = read_ref_field(hub, "storebutton_duck" + std::to_string(duck));
        if (button && button->active_in_hierarchy()) {
          choose_new_skin_ = false;
          tap_button_with_operation(scene, ("pressstorebutton_duck" + std::to_string(duck)).c_str());
          return;
        }
      }
      choose_new_skin_ = false;
    }
    tap_button_with_operation(scene, "StorePanelToMainPanel");
    return;
  }
  if (shown("mainpanel_UI") && choose_new_skin_ && tap_button_with_operation(scene, "OpenStorePanel")) return;
  static constexpr const char* kBackToMenu[] = {"ClearLevelPanelToMainPanel", "GameOverPanelToMainPanel",
                                                "LeaderboardPanelToMainPanel", "Pressstart"};
  for (const char* operation : kBackToMenu)
    if (tap_button_with_operation(scene, operation)) return;
}

bool AutoplayBot::tap_button_with_operation(engine::Scene& scene, const char* operation) {
  // The first such button among the active objects (below an inactive one nothing is active).
  engine::Button* found = nullptr;
  for_each_object(scene, [&](engine::GameObject& object, bool& stop) {
    if (!object.active_in_hierarchy()) return false;
    auto* button = engine::ui_component_of<engine::Button>(object);
    if (button && button->enabled() && button->interactable && button->operation == operation) {
      found = button;
      stop = true;
    }
    return true;
  });
  if (!found) return false;
  auto* rect = found->object().get_component<engine::RectTransform>();
  if (!rect) return false;
  const glm::vec2 point = engine::screen_point_of(*rect);
  touch(scene, engine::TouchPhase::began, point);
  release_next_frame_ = point;
  wait_frames_ = kFramesBetweenTaps;
  return true;
}

void AutoplayBot::lift_finger(engine::Scene& scene) {
  touch(scene, engine::TouchPhase::ended, finger_);
  finger_down_ = false;
}

void AutoplayBot::touch(engine::Scene& scene, engine::TouchPhase phase, glm::vec2 position) {
  engine::TouchInput& input = scene.input();
  switch (phase) {
    case engine::TouchPhase::began:
      input.press(0, position);
      break;
    case engine::TouchPhase::moved:
      input.move(0, position);
      break;
    case engine::TouchPhase::ended:
      input.release(0, position);
      break;
    default:
      return;  // the bot never cancels, and a still finger reads stationary by itself
  }
  if (record_) {
    static constexpr const char* kPhases[] = {"began", "moved", "stationary", "ended", "canceled"};
    *record_ << scene.clock().frame_count() << " touch " << kPhases[static_cast<int>(phase)] << ' '
             << position.x << ' ' << position.y << '\n';
  }
}

void AutoplayBot::refresh_obstacles(engine::Scene& scene) {
  obstacles_.clear();
  float limit = 0.0f;
  // The course's types, looked up once a walk: each object's components are read in one pass.
  const engine::ComponentType* const duckling_type = registered_type("littleduckattached");
  const engine::ComponentType* const small_trap_type = registered_type("smalltrapattached");
  const engine::ComponentType* const lasting_trap_type = registered_type("lastedtrapsattached");
  const engine::ComponentType* const slot_type = registered_type("trapattached");
  for_each_object(scene, [&](engine::GameObject& object, bool&) {
    bool duckling = false, small_trap = false, lasting_trap = false;
    engine::Component* slot = nullptr;
    for (const auto& component : object.components()) {
      const engine::ComponentType* type = &component->type();
      duckling |= type == duckling_type;
      small_trap |= type == small_trap_type;
      lasting_trap |= type == lasting_trap_type;
      if (type == slot_type && !slot) slot = component.get();
    }
    if (duckling)
      obstacles_.push_back({object.ref(), Obstacle::Kind::duckling});
    else if (small_trap)
      obstacles_.push_back({object.ref(), Obstacle::Kind::small_trap});
    else if (lasting_trap)
      obstacles_.push_back({object.ref(), Obstacle::Kind::lasting_trap});
    if (slot)
      for (const engine::ObjectRef& marker : read_ref_list_field(*slot, "positions"))
        if (marker) limit = std::max(limit, std::abs(marker->transform().position().x));
    return true;
  });
  if (limit > 0.0f) lane_limit_ = limit;
  obstacles_frame_ = scene.clock().frame_count();
}

float AutoplayBot::choose_heading(engine::Scene& scene, const engine::GameObject& duck, glm::vec3 velocity) {
  const glm::vec3 position = duck.transform().position();
  // The course changes when a run starts (she is put back at the start); otherwise the list is
  // read again now and then, as a player glances over the river.
  if (obstacles_.empty() || scene.clock().frame_count() >= obstacles_frame_ + kFramesPerObstacleList ||
      position.z < obstacles_z_ - 1.0f)
    refresh_obstacles(scene);
  obstacles_z_ = position.z;
  // How she moves, from her body, her push and her box, as a player learns it by swimming.
  SwimModel model;
  model.step = scene.clock().fixed_delta_time();
  model.max_heading = kMaxHeading;
  model.river_half_width = lane_limit_ + kBankBeyondOutermostMarker;
  if (auto* body = duck.get_component<engine::Rigidbody>()) model.drag = body->drag;
  if (engine::Component* mother = component_of_type(duck, "player"))
    model.speed = read_float_field(*mother, "speed");
  if (auto* box = dynamic_cast<const engine::BoxCollider*>(engine::first_collider(duck))) {
    model.half_width = 0.5f * box->size.x;
    model.half_length = 0.5f * box->size.z;
  }
  const PathSettings settings;
  // What lies ahead, measured anew for each plan (into the list kept from the last one).
  std::vector<Footprint>& ahead = ahead_;
  ahead.clear();
  for (const Obstacle& obstacle : obstacles_) {
    if (!obstacle.object || !obstacle.object->active_in_hierarchy()) continue;
    // Course objects are small: their position tells whether they can be near at all.
    const float z = obstacle.object->transform().position().z;
    if (z < position.z - 4.0f || z > position.z + settings.ahead + 4.0f) continue;
    const auto extent = collider_extent(*obstacle.object);
    if (!extent || extent->max_z < position.z - 1.0f || extent->min_z > position.z + settings.ahead + 1.0f)
      continue;
    Footprint::Kind kind = Footprint::Kind::lasting_trap;
    if (obstacle.kind == Obstacle::Kind::duckling) {
      engine::Component* duckling = component_of_type(*obstacle.object, "littleduckattached");
      if (!duckling || read_bool_field(*duckling, "follow")) continue;  // already in the chain
      kind = Footprint::Kind::duckling;
    } else if (obstacle.kind == Obstacle::Kind::small_trap) {
      kind = Footprint::Kind::small_trap;
    }
    ahead.push_back({kind, extent->min_x, extent->max_x, extent->min_z, extent->max_z});
  }
  // The way on changes only as she swims into it (or a duckling joins): build it anew every few
  // frames, and at once after a restart put her back at the start.
  const uint64_t frame = scene.clock().frame_count();
  if (!way_on_ || frame >= way_on_frame_ + kFramesPerWayOn || position.z < way_on_z_) {
    way_on_.emplace(ahead, position, model, settings);
    way_on_frame_ = frame;
    way_on_z_ = position.z;
  }
  const glm::vec3 forward = duck.transform().forward();
  const float heading = glm::degrees(std::atan2(forward.x, forward.z));
  return plan_heading(*way_on_, ahead, position, velocity, heading, model, settings);
}

void AutoplayBot::steer(engine::Scene& scene, engine::Component& hub, engine::Component& steering) {
  engine::ObjectRef duck = player_field_.read(hub);
  if (!duck) return;
  glm::vec3 velocity{0.0f};
  if (auto* body = duck->get_component<engine::Rigidbody>()) velocity = body->velocity();

  // A thumb does not change its mind every frame: a new heading every third frame
  // (as often as that, it clears as many runs as when it plans every other frame).
  const uint64_t frame = scene.clock().frame_count();
  if (frame >= heading_frame_ + kFramesPerHeading || frame < heading_frame_) {
    heading_ = choose_heading(scene, *duck, velocity);
    heading_frame_ = frame;
  }
  const float heading = heading_;
  const float width = width_field_.read(steering);
  const float wanted_offset = width > 0.0f ? heading / 75.0f * width : 0.0f;

  const glm::vec2 screen = scene.input().screen_size();
  const float left = 8.0f, right = screen.x - 8.0f;
  if (!finger_down_) {
    // Put the finger down where the drag it needs has the most room.
    const float base = base_offset_field_.read(steering);
    const float start_x = std::clamp(screen.x * 0.5f - (wanted_offset - base), left, right);
    finger_ = {start_x, screen.y * 0.3f};
    finger_start_x_ = start_x;
    finger_base_offset_ = base;
    touch(scene, engine::TouchPhase::began, finger_);
    finger_down_ = true;
    return;
  }
  const float target_x = finger_start_x_ + (wanted_offset - finger_base_offset_);
  const float reachable_x = std::clamp(target_x, left, right);
  if (std::abs(reachable_x - finger_.x) > 0.25f) {
    finger_.x = reachable_x;
    touch(scene, engine::TouchPhase::moved, finger_);
  } else if (reachable_x != target_x) {
    lift_finger(scene);  // at the screen's edge and still short: lift, and start again further back
  }
}

}  // namespace app
