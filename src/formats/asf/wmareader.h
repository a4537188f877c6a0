// The attributes of a Windows Media file (.wma), loaded and saved through the metadata editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/asf/wm_editor.h"
#include "formats/common/rowresult.h"
#include "platform/errors.h"

// Short texts hold at most 255 characters; Description and Lyrics are UTF-16 of any length.
struct TTagsData {
  std::string EncodedBy;
  std::string SDKVersion;
  std::string Genre;
  std::string Author;
  std::string Title;
  std::string AlbumTitle;
  std::string Composer;
  std::string URL;
  std::string TrackNumber;
  std::string Year;
  std::string Copyright;
  std::u16string Description;
  std::u16string Lyrics;
  std::uint32_t Bitrate = 0;
  std::int64_t FileSize = 0;
  std::int32_t Duration = 0;  // whole seconds
  bool IsVBR = false;
  bool IsProtected = false;

  bool operator==(const TTagsData&) const = default;
};

// Empties the texts and numbers; the two flags keep their values.
void ClearTagsData(TTagsData& data);

// Which of the twelve written attributes a save handles: all of them, so that the record replaces
// them, or only those whose field differs from what a load of the file gives; the attributes behind
// the other fields then stay exactly as they are, whatever their type, language or length.
enum class WmaFields { All, Changed };

// The error a load or save of a file that is gone raises.
VelmoraError wmaMissingFile(const std::string& fileName);

// Does nothing for a missing file; "Could Not Load Tags!" when the editor is not available.
RowResult LoadWMATags(const std::string& fileName, TTagsData& data);
// "Could not save Tags!" when the attributes could not be written.
RowResult SaveWMATags(const std::string& fileName, const TTagsData& data, WmaFields fields = WmaFields::All);

// Fails when the editor is not available or, for the write, when the file could not be rewritten.
// Both raise VelmoraError for a missing file and for an editor that cannot be created.
RowResult ReadWMAAttributes(const std::string& fileName, TTagsData& data);
RowResult WriteWMAAttributes(const std::string& fileName, const TTagsData& data, WmaFields fields = WmaFields::All);

// Gives every attribute of the name (any letter case) the text as a string value, or adds one when
// there is none; an empty text deletes them.
void WriteStringAttribute(IWMHeaderInfo3& headerInfo, const char16_t* name, const std::string& text);
// Indices of every attribute of that name (any letter case) in the file being saved, first one first.
std::vector<std::uint16_t> FindAttributeIndices(IWMHeaderInfo3& headerInfo, const std::u16string& name);
