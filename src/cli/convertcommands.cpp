/*
 * Runs the rename, fromname, number, case and replace commands from their raw arguments to the
 * exit status. A table says which options belong to which command; parse() holds the line against
 * it and fills a request, from which a Conversion plans all files before the batch starts. A dry
 * run prints that plan, while a real run matches each changed file back to its plan by path to
 * print it. The status is 2 when the arguments or the request are refused, 1 when a file has a
 * problem and 0 otherwise.
 */
#include "cli/convertcommands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "core/audiocheck.h"
#include "core/conversion.h"
#include "platform/text.h"

namespace {

// The request holds what shapes the conversion; the two flags beside it only steer how the plan is
// carried out.
struct ConvertArguments {
  ConversionRequest request;
  std::vector<std::string> files;
  bool dryRun = false;
  bool verify = true;
};

std::optional<ConversionKind> kindNamed(const std::string& command) {
  if (command == "rename") return ConversionKind::rename;
  if (command == "fromname") return ConversionKind::fromName;
  if (command == "number") return ConversionKind::number;
  if (command == "case") return ConversionKind::changeCase;
  if (command == "replace") return ConversionKind::replace;
  return std::nullopt;
}

// Which options each command takes; a value option is "--name value" or "--name=value".
struct OptionUse {
  const char* name;
  bool takesValue;
  std::vector<ConversionKind> kinds;
};

// An option added here needs its own branch in takeOption() as well: a name without one falls
// through to the last branch there, which reads a number and stores it as the disc.
const std::vector<OptionUse>& optionUses() {
  using enum ConversionKind;
  static const std::vector<OptionUse> uses = {
      {"format", true, {rename, fromName}},
      {"dry-run", false, {rename, fromName, number, changeCase, replace}},
      {"no-verify", false, {fromName, number, changeCase, replace}},
      {"windows-safe", false, {rename}},
      {"start", true, {number}},
      {"total", false, {number}},
      {"by-folder", false, {number}},
      {"disc", true, {number}},
      {"key", true, {changeCase, replace}},
      {"mode", true, {changeCase}},
      {"small-words", true, {changeCase}},
      {"tidy-spaces", false, {changeCase, replace}},
      {"from", true, {replace}},
      {"to", true, {replace}},
      {"regex", false, {replace}},
      {"ignore-case", false, {replace}},
  };
  return uses;
}

std::optional<int> count(const std::string& text) {
  const std::optional<std::int32_t> number = readInteger(text);
  // The search for other characters keeps the text to plain digits, so "+3" and " 3" are refused
  // whatever readInteger makes of them. Zero is a valid count.
  if (!number || *number < 0 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return *number;
}

std::vector<std::string> wordsOf(const std::string& list) {
  std::vector<std::string> words;
  std::size_t begin = 0;
  // Runs one step past the last character, so that the end closes a word as a separator does.
  // Separators in a row give no empty words: "a, of" yields "a" and "of".
  for (std::size_t end = 0; end <= list.size(); ++end)
    if (end == list.size() || list[end] == ',' || list[end] == ' ') {
      if (end > begin) words.push_back(list.substr(begin, end - begin));
      begin = end + 1;
    }
  return words;
}

bool takeOption(ConvertArguments& parsed, const std::string& name, const std::string& value, std::string& error) {
  ConversionRequest& request = parsed.request;
  // A repeated --key adds to the list, while for the other options with a value the last one given
  // stands.
  if (name == "format") request.format = value;
  else if (name == "dry-run") parsed.dryRun = true;
  else if (name == "no-verify") parsed.verify = false;
  else if (name == "windows-safe") request.windowsSafe = true;
  else if (name == "total") request.total = true;
  else if (name == "by-folder") request.byFolder = true;
  else if (name == "key") request.keys.push_back(value);
  else if (name == "small-words") request.smallWords = wordsOf(value);
  else if (name == "tidy-spaces") request.tidySpaces = true;
  else if (name == "from") request.replacement.from = value;
  else if (name == "to") request.replacement.to = value;
  else if (name == "regex") request.replacement.regex = true;
  else if (name == "ignore-case") request.replacement.ignoreCase = true;
  else if (name == "mode") {
    const std::optional<CaseMode> mode = caseModeNamed(value);
    if (!mode) error = "--mode takes title, upper, lower or sentence, not: " + value;
    else request.caseMode = *mode;
  } else {
    // Only start and disc get here, because parse() lets no name through that is not in the table.
    const std::optional<int> number = count(value);
    if (!number) error = "--" + name + " takes a number, not: " + value;
    else if (name == "start") request.start = *number;
    else request.disc = *number;
  }
  return error.empty();
}

std::optional<ConvertArguments> parse(ConversionKind kind, const std::vector<std::string>& args, std::string& error) {
  ConvertArguments parsed;
  parsed.request.kind = kind;
  // Two flags remember that an option was given, since the value alone cannot tell: --to "" is a
  // proper replacement text.
  bool optionsEnded = false, modeGiven = false, toGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only a double dash starts an option here, so "-r" is taken as a file name.
    if (optionsEnded || !arg.starts_with("--")) {
      parsed.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto& uses = optionUses();
    // An option of another command is not found either, so "--mode" given to rename is reported as
    // unknown.
    const auto use = std::find_if(uses.begin(), uses.end(), [&](const OptionUse& known) {
      return known.name == name && std::find(known.kinds.begin(), known.kinds.end(), kind) != known.kinds.end();
    });
    if (use == uses.end()) {
      error = "unknown option: " + arg;
      return std::nullopt;
    }
    std::string value;
    // A value after the equals sign comes first, then the next argument, even one that starts with
    // dashes. What remains is an error: "--format" at the end of the line lacks its value, and
    // "--total=3" has one that it does not take.
    if (use->takesValue && equals != std::string::npos) value = arg.substr(equals + 1);
    else if (use->takesValue && i + 1 < args.size()) value = args[++i];
    else if (use->takesValue || equals != std::string::npos) {
      error = use->takesValue ? "missing value for " + arg : "--" + name + " takes no value";
      return std::nullopt;
    }
    modeGiven = modeGiven || name == "mode";
    toGiven = toGiven || name == "to";
    if (!takeOption(parsed, name, value, error)) return std::nullopt;
  }
  // An empty format counts as none, so --format "" is refused here too.
  if ((kind == ConversionKind::rename || kind == ConversionKind::fromName) && parsed.request.format.empty())
    error = "--format is needed";
  else if (kind == ConversionKind::changeCase && !modeGiven) error = "--mode is needed";
  else if (kind == ConversionKind::replace && !toGiven) error = "--from and --to are needed";
  else if (parsed.files.empty()) error = "no files given";
  if (!error.empty()) return std::nullopt;
  return parsed;
}

// For a rename the path itself is the old state, so it is not printed a second time as the text
// before.
std::string changeLine(const PlannedFile& file, ConversionKind kind) {
  if (kind == ConversionKind::rename) return escapeLine(file.path) + " -> " + escapeLine(file.after) + '\n';
  return escapeLine(file.path) + ": " + escapeLine(file.before) + " -> " + escapeLine(file.after) + '\n';
}

}  // namespace

bool isConvertCommand(const std::string& command) { return kindNamed(command).has_value(); }

int convertCommand(const std::string& command, const std::vector<std::string>& args, std::string& error) {
  // The caller must have asked isConvertCommand first, as the kind is used without a check.
  const ConversionKind kind = *kindNamed(command);
  const std::optional<ConvertArguments> parsed = parse(kind, args, error);
  if (!parsed) return 2;
  const std::optional<Conversion> conversion = Conversion::make(parsed->request, parsed->files, error);
  if (!conversion) return 2;
  // Has to come before runBatch, which is not handed this choice.
  setAudioCheck(parsed->verify);
  const std::vector<PlannedFile> files = conversion->planAll();
  int status = 0;
  if (parsed->dryRun) {
    for (const PlannedFile& file : files) {
      // A file with a problem is reported and makes the status 1 even in a dry run; one that would
      // stay as it is gets no line.
      if (!file.problem.empty()) {
        printMessage(file.problem);
        status = 1;
      } else if (file.changes()) {
        std::cout << changeLine(file, kind);
      }
    }
    return status;
  }
  const TagDispatch dispatch;
  const BatchReport report = runBatch(dispatch, plannedPaths(files), conversion->step(files), nullptr);
  // The map points into files, which must therefore stay unchanged while it is used. Of a path
  // given twice, the first plan is kept.
  std::map<std::string, const PlannedFile*> planned;
  for (const PlannedFile& file : files) planned.emplace(file.path, &file);
  // The plan knows a file by its old path. When a.mp3 has become b.mp3, the report's path is b.mp3
  // and renamedFrom leads back to the plan; at() throws for a path that was never planned.
  for (const ChangedFile& changed : report.changed)
    if (const PlannedFile& file = *planned.at(changed.renamedFrom.empty() ? changed.path : changed.renamedFrom);
        file.changes())
      std::cout << changeLine(file, kind);
  for (const BatchFailure& failure : report.failures) printMessage(failure.reason);
  return report.failures.empty() ? 0 : 1;
}
