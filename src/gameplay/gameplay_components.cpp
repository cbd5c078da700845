// Registration of the gameplay components under their scene names, with their operations.
#include "gameplay/gameplay_components.h"

#include "engine/core/component_registry.h"
#include "gameplay/camera.h"
#include "gameplay/coinpop.h"
#include "gameplay/duckfeedback.h"
#include "gameplay/edgeflash.h"
#include "gameplay/finishfeedback.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/gameovermessage.h"
#include "gameplay/idlebob.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/musicplayer.h"
#include "gameplay/pausemenu.h"
#include "gameplay/player.h"
#include "gameplay/popcoin_prefab.h"
#include "gameplay/rotate.h"
#include "gameplay/run_progress.h"
#include "gameplay/selfdestroy.h"
#include "gameplay/skincopy.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"
#include "gameplay/viewshake.h"

namespace game {

// Each string is the name under which scene data and the scheduler refer to a type or operation,
// so it has to change together with whatever uses it.
void register_gameplay_components() {
  auto& registry = engine::ComponentRegistry::instance();
  // One name stands for the whole set: once "player" is found, a repeated call returns before
  // adding anything. If that registration were renamed or dropped, this test would no longer stop
  // a second round of adds.
  if (registry.find("player")) return;
  registry.add<touchmanager>("touchmanager");
  registry.add<player>("player");
  registry.add<camera>("camera");
  // The duckling's fixed_update calls Littleduckbehavior directly, so following the chain does not
  // depend on this operation name.
  registry.add<littleduckattached>("littleduckattached")
      .operation("Littleduckbehavior", &littleduckattached::Littleduckbehavior);
  registry.add<trapattached>("trapattached");
  registry.add<smalltrapattached>("smalltrapattached").operation("blank", &smalltrapattached::blank);
  registry.add<lastedtrapsattached>("lastedtrapsattached");
  // The finish line passes the string "Popcoin" to schedule_repeating, so the operation name must
  // match it exactly for the coin burst to run.
  registry.add<finishinglineattached>("finishinglineattached")
      .operation("Popcoin", &finishinglineattached::Popcoin);
  registry.add<popcoin_prefab>("popcoin_prefab").operation("SelfDestroy", &popcoin_prefab::SelfDestroy);
  registry.add<coinpop>("coinpop");
  registry.add<rotate>("rotate");
  registry.add<idlebob>("idlebob");
  registry.add<skincopy>("skincopy");
  registry.add<run_progress>("run_progress");
  registry.add<selfdestroy>("selfdestroy").operation("DestroySelf", &selfdestroy::DestroySelf);
  // No operation is needed here, because the lasting trap reaches the label through
  // gameovermessage::of and calls show directly.
  registry.add<gameovermessage>("gameovermessage");
  registry.add<musicplayer>("musicplayer");
  registry.add<pausemenu>("pausemenu")
      .operation("Pause", &pausemenu::Pause)
      .operation("Resume", &pausemenu::Resume);
  // The effects that show what happened in a run (drawn scenes only).
  registry.add<viewshake>("viewshake");
  registry.add<edgeflash>("edgeflash");
  registry.add<duckfeedback>("duckfeedback");
  registry.add<finishfeedback>("finishfeedback");
}

}  // namespace game
