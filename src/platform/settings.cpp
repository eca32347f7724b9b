/*
 * Fills a map of text values from JSON files and answers lookups from it. load() reads the
 * defaults first and the overrides second through load_text(), which replaces entries key by key,
 * so an override changes just the keys it names. Problems in either file are logged, and the
 * values already read stay.
 */
#include "platform/settings.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/storage.h"

namespace tv {

// Looks for the words anywhere in the name, so "monkey_count" counts as secret too.
bool Settings::is_secret(std::string_view key) {
  return key.find("salt") != std::string_view::npos || key.find("secret") != std::string_view::npos ||
         key.find("password") != std::string_view::npos || key.find("key") != std::string_view::npos;
}

bool Settings::load_text(std::string_view json, std::string_view source) {
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    warningf("Settings {}: not a JSON object of texts; ignored", source);
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key.rfind("_", 0) == 0) continue;  // "_comment" entries document the file
    if (!value.is_string()) {
      warningf("Settings {}: \"{}\" is not a text; ignored", source, key);
      continue;
    }
    values_[key] = value.get<std::string>();
  }
  return true;
}

void Settings::load(const std::filesystem::path& defaults, const std::filesystem::path& overrides) {
  if (auto text = read_whole_file(defaults))
    load_text(*text, defaults.filename().string());
  else
    warningf("Settings file {} is missing; every build setting is empty", defaults.string());
  std::error_code ec;
  // symlink_status does not follow links, so a link to a missing file still counts as present and
  // gets the warning below.
  if (!overrides.empty() && std::filesystem::exists(std::filesystem::symlink_status(overrides, ec))) {
    std::string why;
    if (auto text = read_whole_file(overrides, &why))
      load_text(*text, overrides.string());
    else
      warningf("Settings file {} cannot be read ({}); the shipped settings are used", overrides.string(),
               why);
  }
}

// A key set to an empty text returns that text, not the fallback.
std::string Settings::get(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

bool Settings::has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

}  // namespace tv
