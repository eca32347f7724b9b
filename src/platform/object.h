#pragma once
// Weak handles: every reference kept across frames to something that can be destroyed is a Weak<T>,
// which reads empty once its target is gone.
#include <memory>

namespace tv {

class Trackable {
 public:
  Trackable() : token_(std::make_shared<char>(0)) {}
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() = default;
  std::weak_ptr<char> tracking_token() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* target) : target_(target) {
    if (target) token_ = target->tracking_token();
  }
  Weak(T& target) : Weak(&target) {}
  template <class U>
  Weak(const Weak<U>& other) : Weak(static_cast<T*>(other.get())) {}

  T* get() const { return token_.expired() ? nullptr : target_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    token_.reset();
    target_ = nullptr;
  }
  // True for a handle that once had a target that is now gone.
  bool expired() const { return target_ != nullptr && token_.expired(); }
  bool operator==(const Weak& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }

 private:
  std::weak_ptr<char> token_;
  T* target_ = nullptr;
};

}  // namespace tv
