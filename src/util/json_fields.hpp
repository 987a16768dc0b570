#pragma once
// Strict field access for JSON request bodies: a missing required field or a value of the wrong
// type throws JsonFieldError, which the body extractor turns into a 422 answer.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace sorvel {

struct JsonFieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
bool json_has_type(const nlohmann::json& v) {
  if constexpr (std::is_same_v<T, bool>) return v.is_boolean();
  else if constexpr (std::is_same_v<T, std::string>) return v.is_string();
  else if constexpr (std::is_floating_point_v<T>) return v.is_number();
  else if constexpr (std::is_unsigned_v<T>) return v.is_number_unsigned();
  else if constexpr (std::is_integral_v<T>) return v.is_number_integer();
  else return true;  // nested records check themselves
}
template <class T>
T json_convert(const nlohmann::json& v, std::string_view name) {
  if (!json_has_type<T>(v)) throw JsonFieldError("invalid type for field `" + std::string(name) + "`");
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    auto wide = v.get<std::conditional_t<std::is_unsigned_v<T>, std::uint64_t, std::int64_t>>();
    if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max())
      throw JsonFieldError("value out of range for field `" + std::string(name) + "`");
    return static_cast<T>(wide);
  } else {
    return v.get<T>();
  }
}
}  // namespace detail

inline const nlohmann::json& require_object(const nlohmann::json& j) {
  if (!j.is_object()) throw JsonFieldError("expected a JSON object");
  return j;
}

template <class T>
T required_field(const nlohmann::json& j, std::string_view name) {
  auto it = require_object(j).find(name);
  if (it == j.end()) throw JsonFieldError("missing field `" + std::string(name) + "`");
  return detail::json_convert<T>(*it, name);
}

// Missing or null gives nothing.
template <class T>
std::optional<T> optional_field(const nlohmann::json& j, std::string_view name) {
  auto it = require_object(j).find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return detail::json_convert<T>(*it, name);
}

}  // namespace sorvel
