/*
 * Defines the operations run on each sample and the steps around them. A test places a sample in a
 * folder, runs an operation through runGuarded and can compare the folder with expectedNames.
 */
#include "saveoperations.h"

#include <algorithm>
#include <filesystem>

#include "platform/errors.h"
#include "platform/filefaults.h"
#include "savedvalues.h"
#include "core/covers.h"

std::span<const Operation> saveOperations() {
  // Static because the returned span only points at the array.
  static const Operation operations[] = {
      {"save of small texts", [](const FormatRow&, const std::string& path) -> std::optional<bool> {
         return saveEveryBox(path, smallTexts());
       }},
      {"save of large texts", [](const FormatRow&, const std::string& path) -> std::optional<bool> {
         return saveEveryBox(path, largeTexts());
       }},
      {"save of a 500 KB cover", [](const FormatRow&, const std::string& path) -> std::optional<bool> {
         // Built at the first run and shared by later ones.
         static const PictureEdit cover = largeCoverEdit();
         return saveCoverEdit(path, cover);
       }},
      {"save of the extended fields", [](const FormatRow&, const std::string& path) -> std::optional<bool> {
         return saveExtendedFields(path, {"Album Artist", "1/2", "Composer", ""});
       }},
      {"remove", [](const FormatRow& row, const std::string& path) -> std::optional<bool> {
         row.remove(path);
         return std::nullopt;
       }},
  };
  return operations;
}

std::string linkName(const Sample& sample) { return sample.name + ".link"; }

std::vector<std::string> expectedNames(const Sample& sample, const Layout& layout) {
  std::vector<std::string> names{sample.name};
  if (layout.hardLinked) names.push_back(linkName(sample));
  // Directory iteration has no fixed order, so a listing must be sorted too before it is compared.
  std::sort(names.begin(), names.end());
  return names;
}

void placeSample(const TempFolder& folder, const Sample& sample, const Layout& layout) {
  const std::string path = folder.file(sample.name);
  // Emptying comes first: a link left from an earlier run would make create_hard_link fail.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(entry.path());
  writeBytes(path, sample.bytes);
  if (layout.hardLinked) std::filesystem::create_hard_link(path, folder.file(linkName(sample)));
}

std::optional<bool> runGuarded(const Operation& operation, const FormatRow& row, const std::string& path) {
  try {
    return operation.run(row, path);
  } catch (const VelmoraError&) {
    // Other exceptions pass through. A removal thus gives nothing when it returns and false when
    // it raises this error.
    return false;
  }
}

void RowOperationTest::SetUp() {
  previousSink_ = setMessageSink([](MessageKind, const std::string&) { return false; });
}

void RowOperationTest::TearDown() {
  // TearDown runs even after a failed assertion, so an armed fault cannot reach the next test.
  filefaults::disarm();
  setMessageSink(previousSink_);
}
