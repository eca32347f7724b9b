#include "platform/storage.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/log.h"

namespace tv {

namespace fs = std::filesystem;

bool write_file_atomically(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  fs::path temporary = file;
  temporary += ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) {
    warningf("Cannot write {}: {}", file.string(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  ok = ::fsync(fileno(out)) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    warningf("Cannot write {}: {}", file.string(), std::strerror(errno));
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    warningf("Cannot replace {}: {}", file.string(), ec.message());
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

std::optional<std::string> read_whole_file(const fs::path& file) {
  // One read into a buffer of the file's size: saves of a few megabytes load in about a millisecond.
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string bytes;
  bool ok = std::fseek(in, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(in) : -1;
  ok = ok && size >= 0 && std::fseek(in, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    // Whatever grew meanwhile is read too.
    char more[4096];
    for (size_t n; ok && (n = std::fread(more, 1, sizeof more, in)) > 0;) bytes.append(more, n);
    ok = ok && !std::ferror(in);
  }
  std::fclose(in);
  if (!ok) return std::nullopt;
  return bytes;
}

fs::path default_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "tolvane";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "tolvane";
  return fs::current_path() / "tolvane-data";
}

DataFolder::DataFolder(fs::path root) : root_(std::move(root)) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) warningf("Cannot create the data folder {}: {}", root_.string(), ec.message());
}

fs::path DataFolder::path_of(std::string_view name) const {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  // Only plain names: no folders, no way out of the data folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    warningf("Refused data file name \"{}\"", name);
    return {};
  }
  return root_ / fs::path(std::string(name));
}

bool DataFolder::exists(std::string_view name) const {
  fs::path p = path_of(name);
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

bool DataFolder::create(std::string_view name, std::string_view bytes) const {
  fs::path p = path_of(name);
  return !p.empty() && write_file_atomically(p, bytes);
}

std::optional<std::string> DataFolder::open(std::string_view name) const {
  fs::path p = path_of(name);
  if (p.empty()) return std::nullopt;
  return read_whole_file(p);
}

bool DataFolder::remove(std::string_view name) const {
  fs::path p = path_of(name);
  std::error_code ec;
  return !p.empty() && fs::remove(p, ec);
}

void DataFolder::move_aside_damaged(std::string_view name, std::string_view why) const {
  fs::path p = path_of(name);
  if (p.empty()) return;
  fs::path aside = p;
  aside += ".damaged";
  std::error_code ec;
  fs::rename(p, aside, ec);
  if (ec)
    warningf("{} cannot be read ({}) and cannot be moved aside: {}", p.filename().string(), why,
             ec.message());
  else
    warningf("{} cannot be read ({}); kept as {} and ignored", p.filename().string(), why,
             aside.filename().string());
}

// ---------------------------------------------------------------------------------------------

Preferences::Preferences(fs::path file) : file_(std::move(file)) { load(); }

const Preferences::Value* Preferences::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

int Preferences::get_int(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Int ? v->i : 0;
}

float Preferences::get_float(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Float ? v->f : 0.0f;
}

std::string Preferences::get_string(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Text ? v->s : std::string();
}

void Preferences::set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else {
    const Value& old = it->second;
    if (old.kind == value.kind && old.i == value.i && old.s == value.s &&
        std::memcmp(&old.f, &value.f, sizeof(float)) == 0)
      return;
    it->second = std::move(value);
  }
  dirty_ = true;
}

void Preferences::set_int(std::string_view key, int value) {
  set(key, Value{Value::Kind::Int, value, 0.0f, {}});
}

void Preferences::set_float(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    warningf("Preference {} refused a value that is not a finite number", key);
    return;
  }
  set(key, Value{Value::Kind::Float, 0, value, {}});
}

void Preferences::set_string(std::string_view key, std::string_view value) {
  set(key, Value{Value::Kind::Text, 0, 0.0f, std::string(value)});
}

bool Preferences::has_key(std::string_view key) const { return find(key) != nullptr; }

void Preferences::delete_key(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Preferences::delete_all() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Preferences::load() {
  values_.clear();
  if (file_.empty()) return true;
  std::error_code ec;
  if (!fs::exists(file_, ec)) return true;
  auto damaged = [&](const std::string& why) {
    values_.clear();
    DataFolder(file_.parent_path()).move_aside_damaged(file_.filename().string(), why);
    return false;
  };
  auto text = read_whole_file(file_);
  if (!text) return damaged("unreadable");
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return damaged("not a preference file");
  for (const char* section : {"int", "float", "text"}) {
    if (!doc.contains(section)) continue;
    const auto& table = doc[section];
    if (!table.is_object()) return damaged(std::string("\"") + section + "\" is not a table");
    for (const auto& [key, value] : table.items()) {
      Value v;
      if (section[0] == 'i' && value.is_number_integer() && value.get<std::int64_t>() >= INT32_MIN &&
          value.get<std::int64_t>() <= INT32_MAX) {
        v.kind = Value::Kind::Int;
        v.i = value.get<int>();
      } else if (section[0] == 'f' && value.is_number()) {
        v.kind = Value::Kind::Float;
        v.f = value.get<float>();
      } else if (section[0] == 't' && value.is_string()) {
        v.kind = Value::Kind::Text;
        v.s = value.get<std::string>();
      } else {
        return damaged("bad value for \"" + key + "\"");
      }
      values_[key] = std::move(v);
    }
  }
  return true;
}

void Preferences::flush() {
  if (!dirty_ || file_.empty()) return;
  nlohmann::json doc = {{"int", nlohmann::json::object()},
                        {"float", nlohmann::json::object()},
                        {"text", nlohmann::json::object()}};
  for (const auto& [key, v] : values_) {
    switch (v.kind) {
      case Value::Kind::Int: doc["int"][key] = v.i; break;
      case Value::Kind::Float: doc["float"][key] = v.f; break;
      case Value::Kind::Text: doc["text"][key] = v.s; break;
    }
  }
  // Invalid UTF-8 in a text value is replaced rather than failing the whole write.
  std::string bytes = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (write_file_atomically(file_, bytes)) dirty_ = false;
}

void Preferences::flush_if_due(double real_time_now, double min_interval) {
  if (!dirty_ || real_time_now - last_write_ < min_interval) return;
  last_write_ = real_time_now;
  flush();
}

}  // namespace tv
