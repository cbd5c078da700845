// The course tests' scene (see course_scene.h).
#include "support/game/course_scene.h"

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game_test {

// Bases are built in declaration order: FakeServiceScene first, so its scene exists when
// build_course_world fills it, and the shape member last, which is why the builder is given the
// parameter.
CourseScene::CourseScene(uint64_t seed, const CourseShape& course_shape)
    : FakeServiceScene(seed), CourseWorld(build_course_world(scene, course_shape)), shape(course_shape) {}

game::gamemanager& CourseScene::manager() const { return *hub->get_component<game::gamemanager>(); }
game::spawner& CourseScene::course() const { return *spawner_object->get_component<game::spawner>(); }

void CourseScene::set_river_template(int markers, int pieces) {
  // The qualification is needed because the member function hides the free one of the same name.
  game_test::set_river_template(scene, *this, markers, pieces, shape.river_marker_spacing,
                                shape.looks.scenery);
}

void CourseScene::lay_out(int32_t trap_slots, const std::string& level) {
  course().SpawnLevel(level, trap_slots);
  scene.run_headless_frames(1);
}

}  // namespace game_test
