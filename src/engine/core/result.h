// The one way fallible calls outside the server report failure: a Result holds either the
// call's value or an error whose message names what failed ("assets/x.json: bad JSON: …",
// "window: no OpenGL ES 3 context: …"). [[nodiscard]], so an unchecked failure is a warning.
//
//   Result<Image> load(path);          return image;  or  return Error{"…"};
//   Result<> save(path);               return {};     or  return Error{"…"};
//   if (auto image = load(path)) use(*image); else log(image.error().message);
//
// The error type is Error unless a call has a richer one (the scene loader's file, object path
// and message); a richer error type only needs a `message` or a `text()` for its callers.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace engine {

struct Error {
  std::string message;
};

template <typename T = void, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

// A call that returns nothing but may fail: `return {};` on success.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const E& error() const {
    assert(failed_);
    return error_;
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace engine
