#include "cli/arguments.h"

#include "platform/text.h"
#include "formats/common/audiotag.h"
#include "formats/common/extendedtag.h"

const char* const usageText =
    "usage: velmora-tag list [-r] [--json] FOLDER\n"
    "       velmora-tag show [--json] FILE...\n"
    "       velmora-tag save FILE... [--title T] [--artist A] [--album A] [--track N] [--year Y]\n"
    "                                [--genre G] [--comment C] [--copyright C]\n"
    "                                [--album-artist A] [--disc D] [--composer C] [--track-total T]\n"
    "       velmora-tag remove FILE...\n"
    "       velmora-tag cover FILE... [--set IMAGE | --remove | --extract OUT]\n"
    "       velmora-tag --help | --version\n"
    "Options may come before or after the files; \"--\" ends them. See velmora-tag(1).\n";

namespace {

std::optional<std::size_t> fieldNamed(const std::string& name) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    if (lowerAscii(AudiotagFieldNames[i]) == name) return i;
  return std::nullopt;
}

std::optional<std::size_t> extendedFieldNamed(const std::string& name) {
  for (std::size_t i = 0; i < ExtendedFieldOptions.size(); ++i)
    if (ExtendedFieldOptions[i] == name) return i;
  return std::nullopt;
}

// "--track 3/12" is a number and a total, as the tags store them; a text that is no number would be
// stored as no track at all, or verbatim where the format keeps text, so it is refused.
bool splitTrack(Arguments& parsed, std::string& error) {
  const std::size_t trackField = *fieldNamed("track");
  const std::size_t totalField = *extendedFieldNamed("track-total");
  for (std::size_t i = 0; i < parsed.fields.size(); ++i) {
    auto& [field, text] = parsed.fields[i];
    if (field != trackField) continue;
    const std::string trimmed = trimText(text);
    const std::size_t slash = trimmed.find('/');
    const std::string number = trimmed.substr(0, slash);
    const std::string total = slash == std::string::npos ? std::string() : trimText(trimmed.substr(slash + 1));
    const bool valid = (trimmed.empty() || readInteger(number).value_or(-1) >= 0) &&
                       (total.empty() || readInteger(total).value_or(-1) >= 0);
    if (!valid) {
      error = "--track takes a number or NUMBER/TOTAL, not: " + text;
      return false;
    }
    text = trimText(number);
    if (!total.empty()) parsed.extendedFields.emplace_back(totalField, total);
  }
  return true;
}

// Which options each command takes.
bool allowed(const Arguments& parsed, std::string& error) {
  const std::string& command = parsed.command;
  if (command != "list" && command != "show" && command != "save" && command != "remove") {
    error = "unknown command: " + command;
    return false;
  }
  if (parsed.recursive && command != "list") error = "-r is for list only";
  else if (parsed.json && command != "list" && command != "show") error = "--json is for list and show only";
  else if ((!parsed.fields.empty() || !parsed.extendedFields.empty()) && command != "save")
    error = "field options are for save only";
  else if (command == "list" && parsed.operands.size() != 1) error = "list takes one folder";
  else if (command != "list" && parsed.operands.empty()) error = command + " takes at least one file";
  return error.empty();
}

}  // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments parsed;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--json") {
      parsed.json = true;
    } else if (arg == "-r" || arg == "--recursive") {
      parsed.recursive = true;
    } else if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const std::optional<std::size_t> field = fieldNamed(name);
      const std::optional<std::size_t> extendedField = extendedFieldNamed(name);
      if (!field && !extendedField) {
        error = "unknown option: " + arg;
        return std::nullopt;
      }
      auto& given = field ? parsed.fields : parsed.extendedFields;
      const std::size_t index = field ? *field : *extendedField;
      if (equals != std::string::npos) {
        given.emplace_back(index, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        given.emplace_back(index, args[++i]);
      } else {
        error = "missing value for " + arg;
        return std::nullopt;
      }
    } else {
      error = "unknown option: " + arg;
      return std::nullopt;
    }
  }
  if (parsed.help || parsed.version) return parsed;
  if (words.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  parsed.command = words.front();
  parsed.operands.assign(words.begin() + 1, words.end());
  if (!allowed(parsed, error) || !splitTrack(parsed, error)) return std::nullopt;
  return parsed;
}
