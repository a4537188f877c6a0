/*
 * Turns the argument list into an Arguments value in one pass and then checks the result as a
 * whole. The pass sorts words, switches and options with values without looking at the command,
 * which may come after them. Once the first word is taken as the command, allowed() holds the
 * options against it, and splitTrack() then rewrites the track texts. A failure at any stage
 * leaves its reason in error and gives nothing. The caller must hand error in empty, because
 * allowed() judges by whether it still is.
 */
#include "cli/arguments.h"

#include "platform/text.h"
#include "formats/common/audiotag.h"
#include "formats/common/extendedtag.h"

const char* const usageText =
    "usage: velmora-tag list [-r] [--json] FOLDER\n"
    "       velmora-tag show [--all] [--json] FILE...\n"
    "       velmora-tag save FILE... [--title T] [--artist A] [--album A] [--track N] [--year Y]\n"
    "                                [--genre G] [--comment C] [--copyright C]\n"
    "                                [--album-artist A] [--disc D] [--composer C] [--track-total T]\n"
    "                                [--set KEY=VALUE]... [--add KEY=VALUE]... [--unset KEY]...\n"
    "                                [--no-verify]\n"
    "       velmora-tag remove [--no-verify] FILE...\n"
    "       velmora-tag copy [--pictures] [--no-verify] SOURCE TARGET...\n"
    "       velmora-tag export --json FILE...\n"
    "       velmora-tag import --json [--no-verify] FILE.json\n"
    "       velmora-tag cover FILE... [--set IMAGE | --remove | --extract OUT] [--no-verify]\n"
    "       velmora-tag recover [--dry-run]\n"
    "       velmora-tag undo [--no-verify] FILE...\n"
    "       velmora-tag history FILE...\n"
    "       velmora-tag rename --format FORMAT [--windows-safe] [--dry-run] FILE...\n"
    "       velmora-tag fromname --format FORMAT [--dry-run] FILE...\n"
    "       velmora-tag number [--start N] [--total] [--by-folder] [--disc N] [--dry-run] FILE...\n"
    "       velmora-tag case [--key KEY]... --mode title|upper|lower|sentence [--small-words LIST]\n"
    "                        [--tidy-spaces] [--dry-run] FILE...\n"
    "       velmora-tag replace [--key KEY]... --from TEXT --to TEXT [--regex] [--ignore-case]\n"
    "                           [--tidy-spaces] [--dry-run] FILE...\n"
    "       velmora-tag --help | --version\n"
    "Options may come before or after the files; \"--\" ends them. See velmora-tag(1).\n";

namespace {

// Only the table's side is lowered, so an option has to be typed in lower case: "--Title" matches
// nothing.
std::optional<std::size_t> fieldNamed(const std::string& name) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    if (lowerAscii(AudiotagFieldNames[i]) == name) return i;
  return std::nullopt;
}

// Compared exactly as typed, against a table of option spellings kept apart from the names that
// are printed.
std::optional<std::size_t> extendedFieldNamed(const std::string& name) {
  for (std::size_t i = 0; i < ExtendedFieldOptions.size(); ++i)
    if (ExtendedFieldOptions[i] == name) return i;
  return std::nullopt;
}

// "--track 3/12" is a number and a total, as the tags store them; a text that is no number would be
// stored as no track at all, or verbatim where the format keeps text, so it is refused.
bool splitTrack(Arguments& parsed, std::string& error) {
  // Both names must stay in their tables, since the results are used without a check.
  const std::size_t trackField = *fieldNamed("track");
  const std::size_t totalField = *extendedFieldNamed("track-total");
  for (std::size_t i = 0; i < parsed.fields.size(); ++i) {
    // Bound by reference, so that the assignment to text below changes the stored field itself.
    auto& [field, text] = parsed.fields[i];
    if (field != trackField) continue;
    const std::string trimmed = trimText(text);
    // "3/12" splits into "3" and "12"; without a slash the number is the whole text and the total
    // is empty.
    const std::size_t slash = trimmed.find('/');
    const std::string number = trimmed.substr(0, slash);
    const std::string total = slash == std::string::npos ? std::string() : trimText(trimmed.substr(slash + 1));
    // The -1 stands for a text that is no number, so one comparison refuses both that and negative
    // numbers. An empty text passes as an empty track, and "3/" passes as 3 without a total.
    const bool valid = (trimmed.empty() || readInteger(number).value_or(-1) >= 0) &&
                       (total.empty() || readInteger(total).value_or(-1) >= 0);
    if (!valid) {
      error = "--track takes a number or NUMBER/TOTAL, not: " + text;
      return false;
    }
    text = trimText(number);
    // Appended after the whole line has been read, so this total comes behind any --track-total,
    // wherever that one stood.
    if (!total.empty()) parsed.extendedFields.emplace_back(totalField, total);
  }
  return true;
}

std::optional<KeyChange::Kind> keyChangeNamed(const std::string& name) {
  if (name == "set") return KeyChange::Kind::set;
  if (name == "add") return KeyChange::Kind::add;
  if (name == "unset") return KeyChange::Kind::unset;
  return std::nullopt;
}

// "--set KEY=VALUE", "--add KEY=VALUE", "--unset KEY"; false with the reason in error when the value
// is not of that shape.
bool takeKeyChange(Arguments& parsed, KeyChange::Kind kind, const std::string& name, const std::string& value,
                   std::string& error) {
  const bool unset = kind == KeyChange::Kind::unset;
  // For --unset the whole value is the key, so its end plays the part of the equals sign. An empty
  // key then gives 0 in either form: "" for --unset and "=x" for --set are both refused by the
  // same test.
  const std::size_t equals = unset ? value.size() : value.find('=');
  if (equals == 0 || equals == std::string::npos || (unset && value.find('=') != std::string::npos)) {
    error = "--" + name + (unset ? " takes KEY, not: " : " takes KEY=VALUE, not: ") + value;
    return false;
  }
  // Keys are stored in the form tagKey gives, which is also what the search for an earlier --set
  // below compares. The first equals sign splits, so "comment=a=b" has the value "a=b", and
  // "comment=" has an empty one.
  const std::string key = tagKey(value.substr(0, equals));
  if (unset) {
    parsed.keyChanges.push_back({kind, key, {}});
    return true;
  }
  const std::string text = value.substr(equals + 1);
  // Only --set gathers its values in one change, which keeps the place of the first: set K=A, add
  // K=B, set K=C becomes a set of A and C followed by an add of B. Each --add and --unset stays a
  // change of its own.
  for (KeyChange& given : parsed.keyChanges)
    if (kind == KeyChange::Kind::set && given.kind == kind && given.key == key) {
      given.values.push_back(text);
      return true;
    }
  parsed.keyChanges.push_back({kind, key, {text}});
  return true;
}

// The conversion commands are not in this list. A line that starts with one has to go to
// convertCommand instead, as here it is refused as unknown.
bool knownCommand(const std::string& command) {
  for (const char* known : {"list", "show", "save", "remove", "copy", "export", "import", "recover", "undo", "history"})
    if (command == known) return true;
  return false;
}

// Which options each command takes.
bool allowed(const Arguments& parsed, std::string& error) {
  const std::string& command = parsed.command;
  if (!knownCommand(command)) {
    error = "unknown command: " + command;
    return false;
  }
  const bool takesJson = command == "list" || command == "show" || command == "export" || command == "import";
  const bool changesFiles =
      command == "save" || command == "remove" || command == "copy" || command == "import" || command == "undo";
  // The first rule broken gives the reason, so misplaced options are reported before a wrong
  // number of operands. Since verify starts out true, a false one means that --no-verify was
  // given.
  if (parsed.recursive && command != "list") error = "-r is for list only";
  else if (parsed.json && !takesJson) error = "--json is for list, show, export and import only";
  else if (!parsed.json && (command == "export" || command == "import")) error = command + " needs --json";
  else if (parsed.all && command != "show") error = "--all is for show only";
  else if (parsed.pictures && command != "copy") error = "--pictures is for copy only";
  else if (!parsed.verify && !changesFiles) error = "--no-verify is for save, remove, copy, import and undo only";
  else if (parsed.dryRun && command != "recover") error = "--dry-run is for recover only";
  else if ((!parsed.fields.empty() || !parsed.extendedFields.empty()) && command != "save")
    error = "field options are for save only";
  else if (!parsed.keyChanges.empty() && command != "save") error = "--set, --add and --unset are for save only";
  else if (command == "list" && parsed.operands.size() != 1) error = "list takes one folder";
  else if (command == "import" && parsed.operands.size() != 1) error = "import takes one JSON file";
  else if (command == "copy" && parsed.operands.size() < 2) error = "copy takes a source and at least one target";
  else if (command == "recover" && !parsed.operands.empty()) error = "recover takes no files";
  else if (command != "list" && command != "recover" && parsed.operands.empty())
    error = command + " takes at least one file";
  return error.empty();
}

}  // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments parsed;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" are too short to be options and count as words.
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
    } else if (arg == "--all") {
      parsed.all = true;
    } else if (arg == "--pictures") {
      parsed.pictures = true;
    } else if (arg == "--no-verify") {
      parsed.verify = false;
    } else if (arg == "--dry-run") {
      parsed.dryRun = true;
    } else if (arg == "-r" || arg == "--recursive") {
      parsed.recursive = true;
    } else if (arg.rfind("--", 0) == 0) {
      // Switches were compared whole above, so "--json=1" arrives here and ends as an unknown
      // option. In "--title=A=B" the first equals sign is at 7, which gives the name "title" and
      // the value "A=B".
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const std::optional<std::size_t> field = fieldNamed(name);
      const std::optional<std::size_t> extendedField = extendedFieldNamed(name);
      const std::optional<KeyChange::Kind> keyChange = keyChangeNamed(name);
      // The name is settled before a value is fetched, so an unknown option is reported as such
      // even when it stands last.
      if (!field && !extendedField && !keyChange) {
        error = "unknown option: " + arg;
        return std::nullopt;
      }
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: "--title --json" sets the title to
        // "--json" and turns no switch on.
        value = args[++i];
      } else {
        error = "missing value for " + arg;
        return std::nullopt;
      }
      if (keyChange) {
        if (!takeKeyChange(parsed, *keyChange, name, value, error)) return std::nullopt;
      } else {
        (field ? parsed.fields : parsed.extendedFields).emplace_back(field ? *field : *extendedField, value);
      }
    } else {
      error = "unknown option: " + arg;
      return std::nullopt;
    }
  }
  // Help and version need no command and skip the checks of one, but an unknown option anywhere on
  // the line has already failed by now.
  if (parsed.help || parsed.version) return parsed;
  if (words.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  parsed.command = words.front();
  parsed.operands.assign(words.begin() + 1, words.end());
  // In this order a --track given to another command is told that field options are for save only,
  // before its text is looked at.
  if (!allowed(parsed, error) || !splitTrack(parsed, error)) return std::nullopt;
  return parsed;
}
