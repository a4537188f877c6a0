// Reading the JSON that `velmora-tag import` takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's UTF-8
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in document order

  // The first member of the name; none when there is none or this is no object.
  const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// The document, or none with where and why it is not JSON in error.
std::optional<JsonValue> parseJson(std::string_view document, std::string& error);
