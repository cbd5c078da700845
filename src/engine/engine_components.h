// Registration of the engine's built-in component types (physics, render, UI) under the names
// scene files use. The scene does not do it itself: core knows none of those layers. Whoever
// wires a program (the game, a test, a benchmark) calls this before loading scenes or adding
// built-in components.
#pragma once

namespace engine {

// Idempotent.
void register_engine_components();

}  // namespace engine
