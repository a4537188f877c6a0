// velmora-tag: the folder list and the tag panel's commands from the command line.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/convertcommands.h"
#include "cli/covercommand.h"
#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "cli/historycommands.h"
#include "cli/recovercommand.h"
#include "cli/tagcommands.h"
#include "core/audiocheck.h"

// Picks the command and turns its result into the exit status: 2 for arguments not taken, 1 for an
// exception while it works, else what the command returned. The cover and convert commands come
// first because they read their own options, which parseArguments never sees.
int main(int argc, char** argv) {
  // "cover" reads its own options.
  if (argc > 1 && std::string(argv[1]) == "cover") {
    try {
      recoverBeforeWork();
      const int status = coverCommand({argv + 2, argv + argc});
      // coverCommand gives no reason for refusing its arguments, so the usage text stands alone
      // here.
      if (status == 2) std::cerr << usageText;
      return status;
    } catch (const std::exception& failure) {
      printMessage(failure.what());
      return 1;
    }
  }
  std::string error;
  if (argc > 1 && isConvertCommand(argv[1])) {
    try {
      recoverBeforeWork();
      const int status = convertCommand(argv[1], {argv + 2, argv + argc}, error);
      if (status == 2) std::cerr << "velmora-tag: " << escapeLine(error) << '\n' << usageText;
      return status;
    } catch (const std::exception& failure) {
      printMessage(failure.what());
      return 1;
    }
  }
  const std::optional<Arguments> arguments = parseArguments({argv + 1, argv + argc}, error);
  if (!arguments) {
    std::cerr << "velmora-tag: " << escapeLine(error) << '\n' << usageText;
    return 2;
  }
  // Help and version return before the recovery, so asking for them leaves the journal alone.
  if (arguments->help) {
    std::cout << usageText;
    return 0;
  }
  if (arguments->version) {
    std::cout << "velmora-tag " << VELMORA_VERSION << '\n';
    return 0;
  }
  setAudioCheck(arguments->verify);
  try {
    // Comes before recoverBeforeWork, which would otherwise have dealt with the records first:
    // this command would have little left to tell, and --dry-run would follow real changes.
    if (arguments->command == "recover") return recoverCommand(*arguments);
    recoverBeforeWork();
    const TagDispatch dispatch;
    if (arguments->command == "list") return listFolder(dispatch, *arguments);
    if (arguments->command == "show")
      return arguments->all ? showWholeTags(*arguments) : showFiles(dispatch, *arguments);
    if (arguments->command == "export") return showWholeTags(*arguments);
    if (arguments->command == "import") return importTags(*arguments);
    if (arguments->command == "copy") return copyTags(*arguments);
    if (arguments->command == "save") return saveFiles(dispatch, *arguments);
    if (arguments->command == "undo") return undoLastSaves(*arguments);
    if (arguments->command == "history") return listKeptSaves(*arguments);
    // A command not named above ends here and removes tags, so a new command needs its test before
    // this line.
    return removeTags(dispatch, *arguments);
  } catch (const std::exception& failure) {
    printMessage(failure.what());
    return 1;
  }
}
