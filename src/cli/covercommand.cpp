/*
 * Shows, sets, removes or extracts the front cover of the files named on the command line. The
 * arguments are parsed in full first, then the audio check is switched and, for --set, the image
 * is loaded once, so bad arguments or a refused image end the command before any audio file is
 * touched. After that the files are taken one at a time; a failure or exception on one is
 * reported, turns the exit status to 1 and lets the rest go on.
 */
#include "cli/covercommand.h"

#include <iostream>
#include <optional>

#include "cli/diagnostics.h"
#include "formats/common/imageheader.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "core/audiocheck.h"
#include "core/covers.h"

namespace {

struct CoverArguments {
  std::vector<std::string> files;
  std::string option;  // empty, "--set", "--remove" or "--extract"
  // The IMAGE of --set or the OUT pattern of --extract; empty for the other uses.
  std::string operand;
  bool verify = true;
};

std::optional<CoverArguments> parseArguments(const std::vector<std::string>& args) {
  CoverArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--set" || arg == "--extract") {
      // Only one of the three options is taken, and --set or --extract as the last argument has no
      // operand to read.
      if (!parsed.option.empty() || i + 1 >= args.size()) return std::nullopt;
      parsed.option = arg;
      parsed.operand = args[++i];
    } else if (arg == "--remove") {
      if (!parsed.option.empty()) return std::nullopt;
      parsed.option = arg;
    } else if (arg == "--no-verify") {
      parsed.verify = false;
    } else {
      parsed.files.push_back(arg);
    }
  }
  if (parsed.files.empty()) return std::nullopt;
  // Several covers go to several files: the name must tell them apart.
  if (parsed.option == "--extract" && parsed.files.size() > 1 && parsed.operand.find("{}") == std::string::npos)
    return std::nullopt;
  return parsed;
}

std::string typeName(std::uint8_t type) {
  switch (type) {
    case PictureOther: return "other picture";
    case PictureFrontCover: return "front cover";
    case 4: return "back cover";
    default: return "picture of type " + std::to_string(type);
  }
}

// The file name without its folder and extension.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The last dot counts, so "live.01.flac" gives "live.01"; a name whose only dot is its first
  // character, such as ".cover", stays whole.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extractPath(std::string pattern, const std::string& file) {
  for (std::size_t at = pattern.find("{}"); at != std::string::npos; at = pattern.find("{}", at))
    pattern.replace(at, 2, baseName(file));
  return pattern;
}

bool showCover(const std::string& file) {
  if (!fileExists(file)) {
    printMessage("Cannot open the file " + file);
    return false;
  }
  const std::optional<Picture> cover = readFrontCover(file);
  // A file without a cover is a normal answer here and counts as done, while extractCover fails on
  // it.
  if (!cover) {
    std::cout << file << ": no cover\n";
    return true;
  }
  std::cout << file << ": " << typeName(cover->type) << ", "
            << (cover->mimeType.empty() ? "unknown type" : cover->mimeType) << ", " << cover->data.size()
            << " bytes, " << cover->width << "x" << cover->height << '\n';
  return true;
}

bool extractCover(const std::string& file, const std::string& pattern) {
  const std::optional<Picture> cover = fileExists(file) ? readFrontCover(file) : std::nullopt;
  if (!cover) {
    printMessage("No cover in the file " + file);
    return false;
  }
  const std::string out = extractPath(pattern, file);
  if (!writeWholeFile(out, cover->data)) {
    printFailure("Cannot write the file " + out);
    return false;
  }
  return true;
}

bool editCover(const std::string& file, const PictureEdit& edit) {
  // Drops a reason noted for an earlier file, which printFailure could otherwise add to this one's
  // message.
  clearFailure();
  // Each test runs only when the one before it passed, so no save is tried on a missing file or
  // one whose row has no covers.
  if (fileExists(file) && rowHasCovers(file) && saveCoverEdit(file, edit)) return true;
  printFailure("Can not save the cover to the file: " + file);
  return false;
}

}  // namespace

int coverCommand(const std::vector<std::string>& args) {
  const std::optional<CoverArguments> parsed = parseArguments(args);
  if (!parsed) return 2;
  setAudioCheck(parsed->verify);
  PictureEdit edit;
  if (parsed->option == "--set") {
    CoverImage cover = frontCoverFromImageFile(parsed->operand);
    if (!cover.picture) {
      printMessage(parsed->operand + ": " + cover.refusal);
      return 1;
    }
    edit = {PictureEdit::Action::SetFront, std::move(*cover.picture)};
  } else if (parsed->option == "--remove") {
    edit.action = PictureEdit::Action::RemoveShown;
  }
  int status = 0;
  for (const std::string& file : parsed->files) {
    // Stays false when the call throws, so an exception counts as a failure of this file alone.
    bool done = false;
    try {
      if (parsed->option.empty()) done = showCover(file);
      else if (parsed->option == "--extract") done = extractCover(file, parsed->operand);
      else done = editCover(file, edit);
    } catch (const std::exception& error) {
      printMessage(error.what());
    }
    if (!done) status = 1;
  }
  return status;
}
