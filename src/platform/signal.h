#pragma once
// A list of handlers that can be connected and disconnected while it is being emitted.
#include <functional>
#include <utility>
#include <vector>

namespace tv {

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  int connect(Handler handler) {
    int id = ++last_id_;
    handlers_.push_back({id, std::move(handler)});
    return id;
  }
  void disconnect(int id) {
    for (auto& entry : handlers_)
      if (entry.id == id) entry.id = 0;
  }
  void emit(Args... args) {
    ++emitting_;
    // Handlers connected during the emission wait for the next one.
    size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
      if (handlers_[i].id == 0) continue;
      Handler h = handlers_[i].handler;
      h(args...);
    }
    if (--emitting_ == 0) std::erase_if(handlers_, [](const Entry& e) { return e.id == 0; });
  }
  size_t size() const {
    size_t n = 0;
    for (auto& e : handlers_) n += e.id != 0;
    return n;
  }

 private:
  struct Entry {
    int id;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  int last_id_ = 0;
  int emitting_ = 0;
};

}  // namespace tv
