// A picture carried by a tag (the cover art), beside the eight fields of `audiotag`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byteorder.h"

// Picture types as ID3v2 numbers them; FLAC, Vorbis comments and ASF use the same numbers.
enum PictureType : std::uint8_t { PictureOther = 0, PictureFrontCover = 3 };

struct Picture {
  std::uint8_t type = PictureFrontCover;
  std::string mimeType;
  std::string description;
  // From the image header where the format carries none; 0 when unknown.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;    // bits per pixel
  std::uint32_t colours = 0;  // palette entries of an indexed image, else 0
  ByteBuffer data;

  bool operator==(const Picture&) const = default;
};

// A change of the pictures that a save carries out beside the fields.
struct PictureEdit {
  enum class Action {
    Keep,
    SetFront,    // the picture replaces the front cover(s); other pictures stay
    RemoveShown  // the front cover(s) go, or the first picture when none is marked front
  };
  Action action = Action::Keep;
  Picture picture;
};

