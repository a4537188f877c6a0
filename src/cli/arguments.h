// The command line of velmora-tag: a command, options anywhere among the operands, "--" ending them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tagsave.h"

struct Arguments {
  std::string command;
  std::vector<std::string> operands;
  // Tag fields to change (index in panel order) with their new texts, in the order given.
  std::vector<std::pair<std::size_t, std::string>> fields;
  // The same for the four extended fields (index in their page order).
  std::vector<std::pair<std::size_t, std::string>> extendedFields;
  // --set, --add and --unset in the order given; several --set of one key give its values.
  std::vector<KeyChange> keyChanges;
  bool all = false;       // show: every key, not the panel's fields
  bool pictures = false;  // copy: the pictures too
  bool recursive = false;
  bool json = false;
  bool verify = true;     // save, remove, copy, import: the audio check before each commit
  bool dryRun = false;    // recover: tell what would be done, do nothing
  bool help = false;
  bool version = false;
};

// The parsed line, or nothing with the reason in error. Options take "--name value" or "--name=value".
std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const usageText;
