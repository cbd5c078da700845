// Entry point of the game program.
#include "app/game/game_options.h"
#include "app/game/game_program.h"

int main(int argc, char** argv) {
  app::GameOptions options;
  if (auto exit_code = app::parse_game_options(argc, argv, options)) return *exit_code;
  return app::run_game(options);
}
