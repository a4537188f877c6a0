/*
 * Turns a conversion request into two functions, one that plans a file for the preview and one
 * that makes the batch step. Conversions that write tags are described by a TagConversion, which
 * planTagFile and tagStep both call, so preview and run follow the same rule. The run does not
 * reuse the planned texts: it computes the changes afresh for each file. Renames take their own
 * route through planRename, settleRenames and renameStep, where the settled plan itself is what
 * the step carries out.
 */
#include "core/conversion.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/dispatch.h"
#include "core/nameformat.h"
#include "core/renameplan.h"
#include "core/tagsave.h"
#include "platform/text.h"

namespace {

// What a tag conversion makes of one file: its changes, or nothing with the reason in problem. Only
// conversions that read the tag get it; the others get an empty one.
struct TagConversion {
  std::function<std::optional<TagChanges>(const std::string& path, const Tag& tag, std::string& problem)> changes;
  // When false, tagStep saves without reading the tag first; planTagFile reads it in either case,
  // as it needs the old values for the preview.
  bool readsTag = true;
};

// ARTIST with the values A and B followed by TITLE with X gives "ARTIST=A, B; TITLE=X". A key
// without values gives "TITLE=", which is how a missing or removed key looks in the preview.
std::string keysText(const std::vector<TagField>& fields) {
  std::string text;
  for (const TagField& field : fields) {
    text += (text.empty() ? "" : "; ") + field.key + "=";
    for (std::size_t i = 0; i < field.values.size(); ++i) text += (i == 0 ? "" : ", ") + field.values[i];
  }
  return text;
}

PlannedFile planTagFile(const std::string& path, const TagConversion& conversion) {
  // The target starts as the file's own path, since a tag conversion does not move the file.
  PlannedFile planned{path, {}, {}, {}, path};
  Tag tag;
  if (const RowResult read = readWholeTag(path, tag); !read) {
    planned.problem = readProblem(read, path);
    return planned;
  }
  const std::optional<TagChanges> changes = conversion.changes(path, tag, planned.problem);
  if (!changes) return planned;
  std::vector<TagField> before;
  // Both texts list the same keys in the same order, so they are equal when the edit leaves the
  // values as they are, and PlannedFile::changes() is then false.
  for (const TagField& field : resolvedEdit(tag, *changes).changes) {
    before.push_back({field.key, tag.valuesOf(field.key)});
    planned.after += (planned.after.empty() ? "" : "; ") + keysText({field});
  }
  planned.before = keysText(before);
  return planned;
}

// The conversion is copied into the step, and the tag is read when the step reaches the file, so
// the changes rest on the tag as it is then and not as the preview saw it.
BatchStep tagStep(const TagConversion& conversion) {
  return {[conversion](const TagDispatch&, const std::string& path, ChangedFile& changed) {
            Tag tag;
            if (conversion.readsTag)
              if (const RowResult read = readWholeTag(path, tag); !read) return read;
            std::string problem;
            const std::optional<TagChanges> changes = conversion.changes(path, tag, problem);
            if (!changes) return RowResult::failed({problem});
            return saveTagChanges(path, *changes, &changed.saved);
          },
          [](const std::string& path) { return "Can not save tag to the file: " + path; }};
}

// The last depth folders of the path and its name without the extension, joined by '/'.
std::string nameToMatch(const std::string& path, std::size_t depth) {
  // Folders come from the resolved path, so that a relative path such as "01 Title.mp3" still has
  // folder names to match. If the folder cannot be resolved, the path is used as given.
  std::string whole = path;
  if (depth > 0) {
    char resolved[PATH_MAX];
    const std::string folder = folderOf(path);
    if (::realpath(folder.empty() ? "." : folder.c_str(), resolved))
      whole = std::string(resolved) + "/" + path.substr(folder.size());
  }
  whole.resize(whole.size() - extensionOf(whole).size());
  // Each round steps back over one more '/'. For "/music/Artist/Album/01 Title" and depth 1, the
  // first round stops before "01 Title" and the second before "Album", giving "Album/01 Title".
  // With fewer folders than depth the result is all there is, without a leading '/'.
  std::size_t begin = whole.size();
  for (std::size_t level = 0; level <= depth && begin != std::string::npos && begin > 0; ++level)
    begin = whole.rfind('/', begin - 1);
  return begin == std::string::npos ? whole : whole.substr(begin + 1);
}

// The format's own folder depth decides how much of the path is matched. A name that does not
// match yields no changes and a problem, so the file is left alone.
TagConversion fromNameConversion(const NameFormat& format) {
  return {[format](const std::string& path, const Tag&, std::string& problem) -> std::optional<TagChanges> {
            const std::optional<std::vector<TagField>> found =
                matchNameFormat(format, nameToMatch(path, format.folderDepth()));
            if (!found) {
              problem = "The name does not match the format: " + path;
              return std::nullopt;
            }
            TagChanges changes;
            for (const TagField& field : *found) changes.keys.push_back({KeyChange::Kind::set, field.key, field.values});
            return changes;
          },
          false};
}

// All numbers are fixed here, before any file is planned, because a file's number depends on its
// place among the others. With start 1, disc 1 and byFolder, the list b/x, b/y, a/z gives b/x
// track 1 and b/y track 2, both with total 2 and disc 1, and a/z track 1 with total 1 and disc 2.
TagConversion numberConversion(const ConversionRequest& request, const std::vector<std::string>& paths) {
  // Each file's changes, counted in the list's order within its group (the folder, or all files).
  auto numbered = std::make_shared<std::map<std::string, TagChanges>>();
  std::map<std::string, std::vector<std::string>> groups;
  // The map sorts its folders by name; this list keeps the order of first appearance, which the
  // disc numbers follow.
  std::vector<std::string> groupOrder;
  for (const std::string& path : paths) {
    const std::string group = request.byFolder ? folderOf(path) : std::string();
    if (groups.find(group) == groups.end()) groupOrder.push_back(group);
    groups[group].push_back(path);
  }
  for (std::size_t g = 0; g < groupOrder.size(); ++g) {
    const std::vector<std::string>& members = groups[groupOrder[g]];
    for (std::size_t i = 0; i < members.size(); ++i) {
      TagChanges changes;
      changes.keys.push_back({KeyChange::Kind::set, "TRACKNUMBER", {std::to_string(request.start + i)}});
      if (request.total)
        changes.keys.push_back({KeyChange::Kind::set, "TRACKTOTAL", {std::to_string(request.start + members.size() - 1)}});
      if (request.disc)
        changes.keys.push_back({KeyChange::Kind::set, "DISCNUMBER", {std::to_string(*request.disc + g)}});
      // A path listed twice keeps its first number, though both entries count towards the total.
      numbered->emplace(members[i], std::move(changes));
    }
  }
  return {[numbered](const std::string& path, const Tag&, std::string&) -> std::optional<TagChanges> {
            // Only paths from the list given to numberConversion are in the map; at() throws for
            // any other.
            TagChanges changes = numbered->at(path);
            // The total and the disc go where the format has a place for them; the track number always.
            const RowDeclaration* row = declarationFor(path);
            std::erase_if(changes.keys, [row](const KeyChange& change) {
              return row && change.key != "TRACKNUMBER" && !row->storesKey(change.key);
            });
            return changes;
          },
          false};
}

// Keys whose values are numbers, dates, codes or identifiers: no case or text change is meant for them.
bool isTextKey(const std::string& key) {
  static const std::vector<std::string> notText = {
      "TRACKNUMBER", "TRACKTOTAL", "DISCNUMBER", "DISCTOTAL", "DATE", "YEAR", "ORIGINALDATE", "ORIGINALYEAR",
      "BPM",         "ISRC",       "BARCODE",    "CATALOGNUMBER", "ASIN", "LANGUAGE", "SCRIPT", "COMPILATION",
      "LENGTH",      "ENCODING",   "ENCODEDBY",  "ENCODERSETTINGS", "WEBSITE", "URL"};
  // The comparison is exact, so the key must be in the same upper-case spelling as these names.
  for (const char* prefix : {"MUSICBRAINZ_", "REPLAYGAIN_", "ACOUSTID_", "ITUNES"})
    if (key.starts_with(prefix)) return false;
  return std::find(notText.begin(), notText.end(), key) == notText.end();
}

// Changes each value of the chosen keys (or of every text key) by the function; an emptied value goes.
TagConversion valueConversion(const ConversionRequest& request, std::function<std::string(const std::string&)> change) {
  std::vector<std::string> keys;
  // The requested keys go through tagKey so that they compare equal to the keys of the tag's
  // fields.
  for (const std::string& key : request.keys) keys.push_back(tagKey(key));
  const bool tidy = request.tidySpaces;
  return {[keys, tidy, change](const std::string&, const Tag& tag, std::string&) -> std::optional<TagChanges> {
            TagChanges changes;
            for (const TagField& field : tag.fields) {
              const bool chosen = keys.empty() ? isTextKey(field.key)
                                               : std::find(keys.begin(), keys.end(), field.key) != keys.end();
              if (!chosen) continue;
              std::vector<std::string> values;
              for (const std::string& value : field.values)
                if (std::string changed = tidy ? tidySpaces(change(value)) : change(value); !changed.empty())
                  values.push_back(std::move(changed));
              // Only keys whose values differ are written. If no value is left, the key is set to
              // an empty list.
              if (values != field.values) changes.keys.push_back({KeyChange::Kind::set, field.key, std::move(values)});
            }
            return changes;
          },
          true};
}

// Shared by both directions of name conversion. A skip matches text that is thrown away, so it has
// nothing to put into a new name and is refused for a rename.
std::optional<NameFormat> formatOf(const ConversionRequest& request, std::string& error) {
  std::optional<NameFormat> format = parseNameFormat(request.format, error);
  if (format && request.kind == ConversionKind::rename && format->hasSkip()) {
    error = "%_% is for reading names, not for making them";
    return std::nullopt;
  }
  return format;
}

}  // namespace

// Conversion's friend: it fills the private functions, which lets TagConversion and the helpers
// above stay local to this source.
struct ConversionParts {
  // Leaves settle_ empty, so settling keeps the plan as it is; tag edits of different files cannot
  // clash. The step ignores the planned files because tagStep computes the changes itself.
  static void useTagConversion(Conversion& conversion, const TagConversion& tags) {
    conversion.planFile_ = [tags](const std::string& path) { return planTagFile(path, tags); };
    conversion.makeStep_ = [tags](const std::vector<PlannedFile>&) { return tagStep(tags); };
  }
  static void useRename(Conversion& conversion, const RenameOptions& options) {
    conversion.planFile_ = [options](const std::string& path) { return planRename(path, options); };
    conversion.settle_ = settleRenames;
    conversion.makeStep_ = renameStep;
  }
};

// An unusable format or expression ends here with the reason in error, before any file is read.
std::optional<Conversion> Conversion::make(const ConversionRequest& request, std::vector<std::string> paths,
                                           std::string& error) {
  Conversion conversion;
  conversion.paths_ = std::move(paths);
  switch (request.kind) {
    case ConversionKind::rename:
    case ConversionKind::fromName: {
      const std::optional<NameFormat> format = formatOf(request, error);
      if (!format) return std::nullopt;
      if (request.kind == ConversionKind::rename) ConversionParts::useRename(conversion, {*format, request.windowsSafe});
      else ConversionParts::useTagConversion(conversion, fromNameConversion(*format));
      break;
    }
    case ConversionKind::number:
      // Takes conversion.paths_ because the paths parameter has been moved from by now.
      ConversionParts::useTagConversion(conversion, numberConversion(request, conversion.paths_));
      break;
    case ConversionKind::changeCase: {
      // Copied out of the request, which is held by reference and may be gone when the conversion
      // runs.
      const CaseMode mode = request.caseMode;
      const std::vector<std::string> smallWords = request.smallWords;
      ConversionParts::useTagConversion(
          conversion, valueConversion(request, [mode, smallWords](const std::string& value) {
            return changeCase(value, mode, smallWords);
          }));
      break;
    }
    case ConversionKind::replace: {
      const std::optional<TextReplacer> replacer = TextReplacer::make(request.replacement, error);
      if (!replacer) return std::nullopt;
      ConversionParts::useTagConversion(
          conversion, valueConversion(request, [replacer = *replacer](const std::string& value) {
            return replacer.apply(value);
          }));
      break;
    }
  }
  return conversion;
}

std::vector<PlannedFile> Conversion::planAll() const {
  std::vector<PlannedFile> files;
  files.reserve(paths_.size());
  for (std::size_t i = 0; i < paths_.size(); ++i) files.push_back(plan(i));
  // Settling compares the files with each other, so it has to wait until the last one is planned.
  settle(files);
  return files;
}

std::string readProblem(const RowResult& read, const std::string& path) {
  if (read.status == RowResult::Status::notThisFormat) return "Unsupported file type: " + path;
  return read.messages.empty() ? "Cannot read the tag of the file " + path : read.messages.front();
}

// Settling may reorder the files, so the batch must run over these paths and not over the
// conversion's own list.
std::vector<std::string> plannedPaths(const std::vector<PlannedFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const PlannedFile& file : files) paths.push_back(file.path);
  return paths;
}
