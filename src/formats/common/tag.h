// The whole tag of a file in one shape for every format: its fields under unified keys, several values
// per key, in the file's order, and its pictures; and the edit one save applies to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/picture.h"

// Keys are upper case: a unified name where the formats share the field (TITLE, ALBUMARTIST,
// TRACKNUMBER, TRACKTOTAL, MUSICBRAINZ_ALBUMID, ...), else the format's own name upper-cased.
struct TagField {
  std::string key;
  std::vector<std::string> values;

  bool operator==(const TagField&) const = default;
};

struct Tag {
  std::vector<TagField> fields;
  std::vector<Picture> pictures;

  // The values of the key; none when the tag has no such field.
  const std::vector<std::string>& valuesOf(std::string_view key) const;
  // Its first value; empty when it has none.
  std::string firstValue(std::string_view key) const;
  // Appends a value, the field coming behind the others when it is new.
  void addValue(std::string_view key, std::string value);
  // Replaces every value of the key in the place of its field (at the end when new); no values
  // remove the field.
  void setValues(std::string_view key, std::vector<std::string> values);

  bool operator==(const Tag&) const = default;
};

// What one save changes. Each named key gets the values given (none removes it); every other key,
// and whatever the format keeps beside its text fields, stays as the file holds it.
struct TagEdit {
  std::vector<TagField> changes;
  // The front-cover change of the panel; ignored when pictures is given.
  PictureEdit cover;
  // When given, the tag's pictures become these, in this order.
  std::optional<std::vector<Picture>> pictures;

  bool changesNothing() const;
};

struct audiotag;
// The eight fields of the panel over a whole tag: the first value of each field's key, trimmed.
audiotag panelFields(const Tag& tag);

// The key's upper-cased form, the way every key is compared and stored.
std::string tagKey(std::string_view name);
