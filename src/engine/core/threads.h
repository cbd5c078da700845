// Whether this build can start threads. A single-threaded browser build cannot, and there
// starting one does not fail cleanly (std::thread and std::async wait for a thread that never
// runs), so the work meant for a worker is done where it is needed instead.
#pragma once

namespace engine {

constexpr bool threads_available() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return false;
#else
  return true;
#endif
}

}  // namespace engine
