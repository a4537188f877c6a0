// The saves and the removal the reliability tests run on every row's sample files, and the layouts
// they place a sample in: alone, or with a second hard link beside it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "sampleregistry.h"
#include "core/dispatch.h"

struct Operation {
  const char* name;
  // The result of a save; nothing for a remove, which reports no result.
  std::function<std::optional<bool>(const FormatRow&, const std::string&)> run;
};

// Small texts, large texts, a 500 KB cover, the extended fields, and the removal.
std::span<const Operation> saveOperations();

struct Layout {
  const char* name;
  bool hardLinked;
};
inline constexpr Layout layouts[] = {{"plain file", false}, {"file with two hard links", true}};

std::string linkName(const Sample& sample);
// The names the folder holds after an operation: the sample's, and its link's.
std::vector<std::string> expectedNames(const Sample& sample, const Layout& layout);
// Empties the folder, then writes the sample there (and links it).
void placeSample(const TempFolder& folder, const Sample& sample, const Layout& layout);
// The operation's result; a raised error counts as a failure.
std::optional<bool> runGuarded(const Operation& operation, const FormatRow& row, const std::string& path);

// A test over the rows that runs the operations with their message boxes answered "no", and leaves
// the file steps disarmed.
class RowOperationTest : public testing::TestWithParam<const RowDeclaration*> {
protected:
  void SetUp() override;
  void TearDown() override;

private:
  MessageSink previousSink_;
};
