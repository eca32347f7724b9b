#pragma once
// A value or the reason there is none, for readers that must stop cleanly on bad input.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace tv::nrbf {

struct Error {
  std::size_t offset = 0;  // the byte where the problem was found
  std::string message;
  // "at offset 0x1c5: <message>"
  std::string text() const;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace tv::nrbf
