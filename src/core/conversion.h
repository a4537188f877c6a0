// The album tools over a selection of files: tags to names (rename), names to tags, numbering, case
// and replace. Each plans every file first, as the preview shows it, then runs as a batch whose undo
// takes the whole conversion back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/batchedit.h"
#include "core/textcase.h"
#include "core/textreplace.h"

enum class ConversionKind { rename, fromName, number, changeCase, replace };

struct ConversionRequest {
  ConversionKind kind = ConversionKind::rename;
  std::string format;        // rename, fromName
  bool windowsSafe = false;  // rename: the characters other systems refuse become '_' too
  int start = 1;             // number: the first track number
  bool total = false;        // number: TRACKTOTAL becomes the last number
  bool byFolder = false;     // number: each folder counts from start
  std::optional<int> disc;   // number: DISCNUMBER, one more for each folder with byFolder
  std::vector<std::string> keys;  // changeCase, replace: the keys to change; none for every text key
  CaseMode caseMode = CaseMode::title;
  std::vector<std::string> smallWords = defaultSmallWords();
  TextReplacement replacement;
  bool tidySpaces = false;  // changeCase, replace: trim and collapse the spaces as well
};

// One file of a conversion as the preview shows it.
struct PlannedFile {
  std::string path;
  std::string before;   // the path, or the keys the conversion changes as they are
  std::string after;    // the new path, or those keys as they become
  std::string problem;  // why the file is left as it is; empty when it goes ahead
  std::string target;   // a rename's new path

  bool changes() const { return problem.empty() && before != after; }
};

class Conversion {
public:
  // The conversion of the request over the files in the list's order, or nothing with the reason in
  // error (a format or expression it cannot use).
  static std::optional<Conversion> make(const ConversionRequest& request, std::vector<std::string> paths,
                                        std::string& error);

  const std::vector<std::string>& paths() const { return paths_; }
  // The preview of the file at that index; reads its tag.
  PlannedFile plan(std::size_t index) const { return planFile_(paths_[index]); }
  // Once every file is planned: marks the files that would clash and puts them in the order to run.
  void settle(std::vector<PlannedFile>& files) const {
    if (settle_) settle_(files);
  }
  // Every file planned and settled, as the command line wants it.
  std::vector<PlannedFile> planAll() const;
  // The step that carries out the settled plan, run over the planned files in their order.
  BatchStep step(const std::vector<PlannedFile>& files) const { return makeStep_(files); }

private:
  std::vector<std::string> paths_;
  std::function<PlannedFile(const std::string& path)> planFile_;
  std::function<void(std::vector<PlannedFile>& files)> settle_;
  std::function<BatchStep(const std::vector<PlannedFile>& files)> makeStep_;

  friend struct ConversionParts;
};

// Why the tag of the file could not be read, for a file left as it is.
std::string readProblem(const RowResult& read, const std::string& path);

// The paths of the files in the plan's order.
std::vector<std::string> plannedPaths(const std::vector<PlannedFile>& files);
