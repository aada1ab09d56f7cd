#pragma once
// Members of JSON objects that come from outside (the page, saved files), read without throwing.
#include <nlohmann/json.hpp>

#include <string>

namespace formiqa {

// The member `name` of `object` when it is a text; empty when `object` is not an object or the
// member is missing or not a text.
inline std::string textMember(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return "";
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Whether the member `name` of `object` is the boolean true; false for anything else.
inline bool flagMember(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return false;
  auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace formiqa
