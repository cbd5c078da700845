// localStorage through EM_JS; a browser that refuses (private modes, a full quota) reports why.
#include "platform/browser/browser_storage.h"

#include <emscripten.h>

#include <cstdlib>

namespace platform {

namespace {

// clang-format off
EM_JS(char*, storage_get, (const char* key, int* found), {
  let value = null;
  try { value = window.localStorage.getItem(UTF8ToString(key)); } catch (error) { value = null; }
  HEAP32[found >> 2] = value === null ? 0 : 1;
  if (value === null) value = '';
  const size = lengthBytesUTF8(value) + 1;
  const pointer = _malloc(size);
  stringToUTF8(value, pointer, size);
  return pointer;
});
// Returns an empty text on success, else the browser's reason.
EM_JS(char*, storage_set, (const char* key, const char* value, int remove), {
  let failure = '';
  try {
    // One function serves both operations so that they share the error path; with `remove` set,
    // `value` is never read.
    if (remove) window.localStorage.removeItem(UTF8ToString(key));
    else window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
  } catch (error) {
    // A thrown value without a message is turned into text itself, because take_outcome tells
    // failure from success by the text being non-empty.
    failure = String(error && error.message || error);
  }
  const size = lengthBytesUTF8(failure) + 1;
  const pointer = _malloc(size);
  stringToUTF8(failure, pointer, size);
  return pointer;
});
// clang-format on

engine::Result<> take_outcome(char* failure, const std::string& key) {
  // The text lives in a buffer that storage_set took with _malloc and handed over, so it is copied
  // before the free and freed on success too.
  std::string why = failure;
  std::free(failure);
  if (why.empty()) return {};
  return engine::Error{"the browser's storage refused \"" + key + "\": " + why};
}

}  // namespace

// `found` travels beside the text because a missing key and a key holding an empty text both come
// back as an empty buffer; only the first gives nullopt. The buffer is freed either way.
std::optional<std::string> browser_storage_get(const std::string& key) {
  int found = 0;
  char* value = storage_get(key.c_str(), &found);
  std::string text = value;
  std::free(value);
  if (!found) return std::nullopt;
  return text;
}

engine::Result<> browser_storage_set(const std::string& key, const std::string& value) {
  return take_outcome(storage_set(key.c_str(), value.c_str(), 0), key);
}

engine::Result<> browser_storage_remove(const std::string& key) {
  return take_outcome(storage_set(key.c_str(), "", 1), key);
}

}  // namespace platform
