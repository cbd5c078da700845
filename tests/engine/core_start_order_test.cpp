// Components that wait for their start (disabled or inactive at step 3) against new ones, and
// component look-up by C++ type: the first match in list order, base types included, whatever
// was asked before.
#include <gtest/gtest.h>

#include "core_test_components.h"
#include "engine/core/scene.h"

using engine::ObjectRef;
using engine_test::add_recorder;
using engine_test::journal;
using engine_test::Recorder;

namespace {

// Enables its target's recorder from its own start hook.
class StartEnabler : public engine::Component {
 public:
  ObjectRef target;
  void start() override {
    journal().push_back("enabler.start");
    target->get_component<Recorder>()->set_enabled(true);
  }
};

class DerivedRecorder : public Recorder {};

void register_start_order_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("test_start_enabler")) return;
  registry.add<StartEnabler>("test_start_enabler");
  registry.add<DerivedRecorder>("test_derived_recorder");
}

class CoreStartOrder : public engine_test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    register_start_order_components();
  }
  Recorder& waiting(const char* tag) {
    Recorder& r = add_recorder(scene, tag);
    r.set_enabled(false);
    return r;
  }
};

TEST_F(CoreStartOrder, WaitingComponentsStartInTheirOrderBeforeNewOnes) {
  Recorder& w1 = waiting("w1");
  Recorder& w2 = waiting("w2");
  Recorder& w3 = waiting("w3");
  ObjectRef parent = scene.create_object("parent");
  parent->set_active(false);
  add_recorder(scene, "w4", parent);
  scene.run_headless_frames(3);
  EXPECT_TRUE(journal().empty());

  w3.set_enabled(true);  // enabled in the other order than they were made
  w1.set_enabled(true);
  add_recorder(scene, "n1");
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"w1.start", "w3.start", "n1.start"}));

  journal().clear();
  scene.run_headless_frames(2);
  EXPECT_TRUE(journal().empty()) << "w2 and w4 still wait";
  add_recorder(scene, "n2");
  parent->set_active(true);  // through the object's activity, not the component's flag
  w2.set_enabled(true);
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"w2.start", "w4.start", "n2.start"}));
}

TEST_F(CoreStartOrder, DisablingAgainBeforeStepThreeKeepsWaiting) {
  Recorder& w = waiting("w");
  scene.run_headless_frames(1);
  w.set_enabled(true);
  w.set_enabled(false);
  scene.run_headless_frames(2);
  EXPECT_TRUE(journal().empty());
  w.set_enabled(true);
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), std::vector<std::string>{"w.start"});
}

TEST_F(CoreStartOrder, EnabledByAStartHookAfterItsTurnStartsAtTheNextFrame) {
  Recorder& early = waiting("early");
  scene.run_headless_frames(1);
  ObjectRef holder = scene.create_object("holder");
  holder->add_component<StartEnabler>().target = early.object().ref();
  auto& second = scene.create_object("second")->add_component<StartEnabler>();
  // `late` comes after its enabler in the same batch, so it starts in the same frame; `early`
  // was passed over before its enabler ran.
  Recorder& late = waiting("late");
  second.target = late.object().ref();
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"enabler.start", "enabler.start", "late.start"}));
  journal().clear();
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), std::vector<std::string>{"early.start"});
}

TEST_F(CoreStartOrder, GetComponentFindsTheFirstOfTheTypeOrDerivedInListOrder) {
  ObjectRef plain = scene.create_object("plain");
  Recorder& only_plain = plain->add_component<Recorder>();
  // Asked first on a plain recorder, so the derived type's answer is learnt as "no" there first.
  EXPECT_EQ(plain->get_component<DerivedRecorder>(), nullptr);
  EXPECT_EQ(plain->get_component<Recorder>(), &only_plain);

  ObjectRef mixed = scene.create_object("mixed");
  auto& scheduler = mixed->add_component<engine_test::FixedScheduler>();
  auto& derived = mixed->add_component<DerivedRecorder>();
  auto& base = mixed->add_component<Recorder>();
  for (int round = 0; round < 2; ++round) {  // the second round runs on the learnt answers
    SCOPED_TRACE(round);
    EXPECT_EQ(mixed->get_component<Recorder>(), &derived);
    EXPECT_EQ(mixed->get_component<DerivedRecorder>(), &derived);
    EXPECT_EQ(mixed->get_component<engine_test::FixedScheduler>(), &scheduler);
    EXPECT_EQ(mixed->get_component<engine::Component>(), &scheduler);
    EXPECT_EQ(mixed->get_components<Recorder>(), (std::vector<Recorder*>{&derived, &base}));
    EXPECT_EQ(mixed->get_components<DerivedRecorder>(), std::vector<DerivedRecorder*>{&derived});
    EXPECT_EQ(plain->get_component<engine_test::FixedScheduler>(), nullptr);
    EXPECT_TRUE(plain->get_components<DerivedRecorder>().empty());
  }
}

}  // namespace
