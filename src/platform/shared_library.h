#pragma once
// A library opened when it is first needed rather than with the program, so that a start-up does
// not load it and everything it needs in turn. A missing library or entry point is one warning that
// says what the game goes on without.
#include <dlfcn.h>

#include <string>
#include <utility>

#include "platform/log.h"

namespace tv {

class SharedLibrary {
 public:
  // `topic` starts its warnings ("Sound"), `without` ends them ("the game goes on silent").
  SharedLibrary(std::string file, std::string topic, std::string without)
      : file_(std::move(file)), topic_(std::move(topic)), without_(std::move(without)) {
    handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      warningf("{}: {} cannot be loaded ({}); {}", topic_, file_, why ? why : "?", without_);
    }
  }
  // Closed again unless every entry point asked for was found: those stay in use for the run.
  ~SharedLibrary() {
    if (handle_ && !complete_) dlclose(handle_);
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Points `fn` at the entry point `symbol` (null when the library or it is missing).
  template <class Fn>
  void find(Fn& fn, const char* symbol) {
    fn = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, symbol)) : nullptr;
    if (handle_ && !fn && complete_) warningf("{}: {} has no {}; {}", topic_, file_, symbol, without_);
    complete_ = complete_ && fn;
  }
  // Loaded, with every entry point asked for so far.
  bool complete() const { return handle_ && complete_; }
  const std::string& file() const { return file_; }

 private:
  std::string file_, topic_, without_;
  void* handle_ = nullptr;
  bool complete_ = true;
};

}  // namespace tv
