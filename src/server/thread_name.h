// Names the calling thread (at most 15 characters on Linux), so that the server's threads are
// told apart in top and perf; elsewhere it does nothing.
#pragma once

#if defined(__linux__)
#include <pthread.h>
#endif

namespace ducktrail::server {

inline void name_this_thread(const char* name) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

}  // namespace ducktrail::server
