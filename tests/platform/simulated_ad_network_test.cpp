// The simulated ad network in a headless scene: fill, load time, the overlay's countdown, its
// close control and Close button, one reward for an ad watched to the end, the close question
// of an early close (by the control, Escape or the phone's back key as SDL reports them) that
// pays nothing, and a reward that still reaches its handler after the game replaced the handle.
#include "platform/ads/simulated_ad_network.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/input/sdl_event_source.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/window_loop.h"
#include "platform/platform_log.h"

namespace {

using platform::Reward;
using platform::RewardedAd;
using platform::SimulatedAdNetwork;
using platform::SimulatedAdSettings;

constexpr double kFrame = 1.0 / 45.0;

// Headless frames until `seconds` have surely passed, plus the frame whose step 2 runs what the
// timer posted.
int frames_for(double seconds) { return static_cast<int>(std::ceil(seconds / kFrame)) + 2; }

struct Rewards {
  std::vector<Reward> paid;
  std::vector<const RewardedAd*> senders;
  RewardedAd::RewardHandler handler() {
    return [this](RewardedAd& sender, const Reward& reward) {
      paid.push_back(reward);
      senders.push_back(&sender);
    };
  }
};

// The game's side of a tap: counts the calls of its "Hit" operation.
class TapCounter : public engine::Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
};

class SimulatedAdNetworkTest : public ::testing::Test {
 protected:
  SimulatedAdNetworkTest() {
    engine::register_engine_components();
    engine::register_ui_components();
    auto& registry = engine::ComponentRegistry::instance();
    if (!registry.find("ads_test_tap_counter"))
      registry.add<TapCounter>("ads_test_tap_counter").operation("Hit", &TapCounter::Hit);
  }

  SimulatedAdSettings settings(double fill_rate) {
    SimulatedAdSettings chosen;
    chosen.fill_rate = fill_rate;
    chosen.load_time = 0.5;
    chosen.ad_length = 2.0;
    return chosen;
  }
  // A new ad of `ads` paying into `rewards`, after its load time (filled at settings(1.0)).
  std::shared_ptr<RewardedAd> loaded_ad(SimulatedAdNetwork& ads, Rewards& rewards) {
    std::shared_ptr<RewardedAd> ad = ads.create_rewarded_ad("unit");
    ad->on_user_earned_reward(rewards.handler());
    ad->load({});
    scene.run_headless_frames(frames_for(0.5));
    return ad;
  }
  std::string countdown_text(SimulatedAdNetwork& ads) {
    engine::ObjectRef overlay = ads.overlay();
    for (engine::Transform* child : overlay->transform().children())
      if (child->object().name() == "Countdown") return child->object().get_component<engine::Text>()->text;
    return "<no countdown>";
  }
  // The overlay's object of this name (searched through the whole overlay), or null.
  static engine::GameObject* overlay_part(SimulatedAdNetwork& ads, const std::string& name) {
    return ads.overlay() ? find(*ads.overlay(), name) : nullptr;
  }
  static engine::GameObject* find(engine::GameObject& object, const std::string& name) {
    for (engine::Transform* child : object.transform().children()) {
      if (child->object().name() == name) return &child->object();
      if (engine::GameObject* found = find(child->object(), name)) return found;
    }
    return nullptr;
  }
  engine::GameObject* close_button(SimulatedAdNetwork& ads) { return overlay_part(ads, "CloseButton"); }
  // Clicks the overlay's button of this name as a tap would; false when it is not on screen.
  static bool click(SimulatedAdNetwork& ads, const std::string& name) {
    engine::GameObject* part = overlay_part(ads, name);
    return part && part->active_in_hierarchy() && part->get_component<engine::Button>()->click();
  }
  // A key pressed on the keyboard or the phone, handed to SDL's event source as its poll would.
  void press_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    events.handle(event, engine::WindowLoop::input_targets(scene));
  }

  engine::Scene scene;
  engine::SdlEventSource events{nullptr};
};

TEST_F(SimulatedAdNetworkTest, AnAdLoadsAfterTheLoadTimeUnlessThereIsNoFill) {
  SimulatedAdNetwork filled(scene, settings(1.0));
  filled.initialize("app");
  auto ad = filled.create_rewarded_ad("unit");
  ad->load({});
  scene.run_headless_frames(frames_for(0.5) - 3);
  EXPECT_FALSE(ad->is_loaded());
  scene.run_headless_frames(4);
  EXPECT_TRUE(ad->is_loaded());

  SimulatedAdNetwork empty(scene, settings(0.0));
  auto unfilled = empty.create_rewarded_ad("unit");
  unfilled->load({});
  scene.run_headless_frames(frames_for(3.0));
  EXPECT_FALSE(unfilled->is_loaded());
  unfilled->show();  // ignored: nothing to show
  EXPECT_FALSE(empty.ad_showing());
}

TEST_F(SimulatedAdNetworkTest, AnAdWatchedToTheEndPaysOnceAndThenOffersClose) {
  SimulatedAdNetwork ads(scene, settings(1.0));
  Rewards rewards;
  auto ad = loaded_ad(ads, rewards);
  ASSERT_TRUE(ad->is_loaded());

  ad->show();
  ASSERT_TRUE(ads.ad_showing());
  EXPECT_FALSE(ad->is_loaded());  // an ad is shown once
  engine::ObjectRef overlay = ads.overlay();
  ASSERT_TRUE(overlay);
  EXPECT_GE(overlay->get_component<engine::Canvas>()->sort_order, 1000);
  scene.run_headless_frames(3);
  EXPECT_EQ(countdown_text(ads), "Reward in 2");
  EXPECT_FALSE(close_button(ads)->active_self());
  EXPECT_TRUE(overlay_part(ads, "EarlyCloseButton")->active_self()) << "an ad can be closed early";
  EXPECT_FALSE(overlay_part(ads, "CloseQuestion")->active_self());

  scene.run_headless_frames(frames_for(2.0));
  ASSERT_EQ(rewards.paid.size(), 1u);
  EXPECT_EQ(rewards.paid[0].type, "coins");
  EXPECT_EQ(rewards.paid[0].amount, 1.0);
  EXPECT_EQ(rewards.senders[0], ad.get());
  EXPECT_EQ(countdown_text(ads), "Reward earned");
  ASSERT_TRUE(close_button(ads)->active_self());
  EXPECT_FALSE(overlay_part(ads, "EarlyCloseButton")->active_self()) << "the Close button takes its place";

  scene.run_headless_frames(frames_for(3.0));  // staying on the ad pays nothing more
  EXPECT_EQ(rewards.paid.size(), 1u);

  ASSERT_TRUE(close_button(ads)->get_component<engine::Button>()->click());
  EXPECT_FALSE(ads.ad_showing());
  scene.run_headless_frames(1);
  EXPECT_FALSE(overlay);  // destroyed at the end of the frame
  EXPECT_EQ(rewards.paid.size(), 1u);
}

TEST_F(SimulatedAdNetworkTest, AnAdClosedBeforeTheEndPaysNothing) {
  SimulatedAdNetwork ads(scene, settings(1.0));
  Rewards rewards;
  auto ad = loaded_ad(ads, rewards);
  ad->show();
  scene.run_headless_frames(frames_for(1.0));
  EXPECT_TRUE(ads.close_current_ad());
  scene.run_headless_frames(frames_for(3.0));
  EXPECT_TRUE(rewards.paid.empty());
  EXPECT_FALSE(ads.close_current_ad());
}

// An early close asks first, whichever way it is asked for; "Close" then ends the ad without
// its reward and says so in one line.
TEST_F(SimulatedAdNetworkTest, ClosingEarlyAsksThenPaysNothingAndSaysTheRewardWasSkipped) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
  platform::platform_log().sinks().push_back(sink);
  struct Case {
    const char* name;
    std::function<void()> ask;
  };
  SimulatedAdNetwork ads(scene, settings(1.0));
  const Case cases[] = {
      {"the close control", [&] { ASSERT_TRUE(click(ads, "EarlyCloseButton")); }},
      {"Escape", [&] { press_key(SDLK_ESCAPE); }},
      {"the phone's back key", [&] { press_key(SDLK_AC_BACK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rewards rewards;
    auto ad = loaded_ad(ads, rewards);
    ad->show();
    scene.run_headless_frames(frames_for(1.0));
    c.ask();
    scene.run_headless_frames(1);
    ASSERT_TRUE(ads.close_question_showing());
    engine::GameObject* question = overlay_part(ads, "CloseQuestion");
    ASSERT_TRUE(question && question->active_self());
    EXPECT_EQ(find(*question, "Message")->get_component<engine::Text>()->text,
              "Close the ad?\nYou will not get the reward.");
    EXPECT_EQ(find(*question, "KeepWatchingButton")->get_component<engine::Button>()->operation,
              "KeepWatching");

    const size_t lines_before = sink->last_formatted().size();
    ASSERT_TRUE(click(ads, "ConfirmCloseButton"));
    EXPECT_FALSE(ads.ad_showing());
    scene.run_headless_frames(frames_for(3.0));
    EXPECT_TRUE(rewards.paid.empty());
    const auto lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), lines_before + 1);
    EXPECT_NE(lines.back().find("the ad was closed before its end; its reward is skipped"),
              std::string::npos);
  }
  auto& sinks = platform::platform_log().sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

// "Keep watching" (or the back key once more) takes the question away; the countdown stood
// still while it was up, so the ad still pays after its whole length, once.
TEST_F(SimulatedAdNetworkTest, KeepWatchingResumesTheCountdownWhereItStood) {
  SimulatedAdNetwork ads(scene, settings(1.0));
  struct Case {
    const char* name;
    std::function<void()> resume;
  };
  const Case cases[] = {
      {"Keep watching", [&] { ASSERT_TRUE(click(ads, "KeepWatchingButton")); }},
      {"the back key again", [&] { press_key(SDLK_AC_BACK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rewards rewards;
    auto ad = loaded_ad(ads, rewards);
    ad->show();
    scene.run_headless_frames(frames_for(1.0));  // a little over 1 s of the 2 s watched
    press_key(SDLK_ESCAPE);
    scene.run_headless_frames(frames_for(5.0));
    EXPECT_TRUE(rewards.paid.empty()) << "no reward while the question is up";
    EXPECT_EQ(countdown_text(ads), "Reward in 1");

    c.resume();
    scene.run_headless_frames(1);
    EXPECT_FALSE(ads.close_question_showing());
    EXPECT_FALSE(overlay_part(ads, "CloseQuestion")->active_self());
    scene.run_headless_frames(frames_for(1.0) - 8);
    EXPECT_TRUE(rewards.paid.empty()) << "the countdown went on from where it stood";
    scene.run_headless_frames(10);
    EXPECT_EQ(rewards.paid.size(), 1u);
    press_key(SDLK_ESCAPE);  // once earned, the back key closes the ad at once
    scene.run_headless_frames(1);
    EXPECT_FALSE(ads.ad_showing());
    EXPECT_EQ(rewards.paid.size(), 1u);
  }
}

TEST_F(SimulatedAdNetworkTest, BackPressesWhileNoAdShowsAreDropped) {
  SimulatedAdNetwork ads(scene, settings(1.0));
  Rewards rewards;
  auto ad = loaded_ad(ads, rewards);
  press_key(SDLK_AC_BACK);
  press_key(SDLK_ESCAPE);
  scene.run_headless_frames(1);
  ad->show();
  scene.run_headless_frames(1);
  EXPECT_FALSE(ads.close_question_showing()) << "an older press closed nothing";
  scene.run_headless_frames(frames_for(2.0));
  EXPECT_EQ(rewards.paid.size(), 1u);
}

TEST_F(SimulatedAdNetworkTest, TheRewardReachesItsHandlerAfterTheHandleWasReplaced) {
  SimulatedAdNetwork ads(scene, settings(1.0));
  Rewards rewards;
  std::shared_ptr<RewardedAd> current = loaded_ad(ads, rewards);
  current->show();

  // The game asks for the next ad at once, dropping its only reference to the one on screen.
  current = ads.create_rewarded_ad("unit");
  Rewards next_rewards;
  current->on_user_earned_reward(next_rewards.handler());
  current->load({});

  scene.run_headless_frames(frames_for(2.0));
  EXPECT_EQ(rewards.paid.size(), 1u);
  EXPECT_TRUE(next_rewards.paid.empty());
  EXPECT_TRUE(current->is_loaded());  // the next ad loaded while the first was on screen
}

TEST_F(SimulatedAdNetworkTest, RewardsArriveOnTheMainThreadQueueAtTheNextFrame) {
  SimulatedAdSettings chosen = settings(1.0);
  chosen.load_time = 0.0;
  chosen.ad_length = 0.0;
  SimulatedAdNetwork ads(scene, chosen);
  auto ad = ads.create_rewarded_ad("unit");
  Rewards rewards;
  ad->on_user_earned_reward(rewards.handler());
  ad->load({});
  scene.run_headless_frames(2);  // the driver starts, then the load completes
  ASSERT_TRUE(ad->is_loaded());
  ad->show();
  scene.run_headless_frames(1);  // the countdown completes in this frame's hooks...
  EXPECT_TRUE(rewards.paid.empty());
  EXPECT_EQ(scene.tasks().pending(), 1u);
  scene.run_headless_frames(1);  // ...and the handler runs at the next frame's step 2
  EXPECT_EQ(rewards.paid.size(), 1u);
}

TEST_F(SimulatedAdNetworkTest, TheOverlayCoversTheGameUntilItsCloseButtonIsTapped) {
  scene.add_system(std::make_unique<engine::UiSystem>(scene));
  // The game's own screen: one button over the whole screen.
  engine::ObjectRef game_canvas = scene.create_object("GameCanvas");
  game_canvas->add_component<engine::Canvas>();
  engine::ObjectRef game_button = scene.create_object("GameButton", game_canvas);
  auto& rect = game_button->add_component<engine::RectTransform>();
  rect.anchor_min = {0, 0};
  rect.anchor_max = {1, 1};
  rect.size_delta = {0, 0};
  game_button->add_component<engine::Image>();
  auto& counter = game_button->add_component<TapCounter>();
  auto& button = game_button->add_component<engine::Button>();
  button.target = game_button;
  button.operation = "Hit";
  auto tap = [&](glm::vec2 at) {
    scene.input().press(0, at);
    scene.run_headless_frames(1);
    scene.input().release(0, at);
    scene.run_headless_frames(1);
  };
  const glm::vec2 centre = scene.input().screen_size() * 0.5f;
  tap(centre);
  ASSERT_EQ(counter.hits, 1);

  SimulatedAdNetwork ads(scene, settings(1.0));
  auto ad = ads.create_rewarded_ad("unit");
  ad->load({});
  scene.run_headless_frames(frames_for(0.5));
  ad->show();
  scene.run_headless_frames(1);
  tap(centre);
  EXPECT_EQ(counter.hits, 1);  // the ad is on top and takes the tap

  scene.run_headless_frames(frames_for(2.0));
  engine::force_update_canvases(scene);
  tap(engine::screen_point_of(*close_button(ads)->get_component<engine::RectTransform>()));
  EXPECT_FALSE(ads.ad_showing());
  tap(centre);
  EXPECT_EQ(counter.hits, 2);  // the game's screen answers again
}

}  // namespace
