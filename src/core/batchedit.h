// Editing the tags of several files at once: what the panel shows for them, the step each file
// undergoes, and a run over the files one by one that can be stopped between files.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/audiotag.h"
#include "core/dispatch.h"
#include "core/panelview.h"
#include "core/tagsave.h"

// Per field in panel order: the value every tag holds, or none where two of them differ.
using CommonFields = std::array<std::optional<std::string>, TagFieldCount>;

CommonFields commonFields(const std::vector<audiotag>& tags);

// A file the batch changed, with what it changed there.
struct ChangedFile {
  std::string path;  // where the file is after the step
  SavedTag saved;
  // When the step renamed the file: its path before, and the folders made for the new name, outermost first.
  std::string renamedFrom;
  std::vector<std::string> madeFolders;
};

struct BatchFailure {
  std::string path;
  std::string reason;
};

struct BatchReport {
  std::vector<ChangedFile> changed;
  std::vector<BatchFailure> failures;
  bool cancelled = false;
};

struct BatchStep {
  // The work on one file, one save under one lock or one rename; changed tells what it did.
  std::function<RowResult(const TagDispatch& dispatch, const std::string& path, ChangedFile& changed)> run;
  // What a failure of the step says when the row says nothing, and when the file cannot be locked.
  std::function<std::string(const std::string& path)> failureMessage;
};
// Told before each file (counted from 0); answering false stops the batch before that file.
using BatchProgress = std::function<bool(std::size_t index, const std::string& path)>;

// Runs the step on each file; a file the step fails on, or that is gone afterwards, is listed as failed
// with a message that ends with its reason.
BatchReport runBatch(const TagDispatch& dispatch, const std::vector<std::string>& paths, const BatchStep& step,
                     const BatchProgress& progress);

// Writes the edited boxes and the cover edit to each file in one save, its other keys kept.
BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited, const PictureEdit& cover = {});
// Writes all eight boxes (a paste).
BatchStep saveWholeStep(const audiotag& tag);
BatchStep removeTagStep();
// Gives each file back what the batch that changed it took: the keys and pictures it changed, and its
// name. Renames come undone when the files are taken in the reverse order of the batch.
BatchStep restoreStep(const std::vector<ChangedFile>& changed);
// Gives each file back what its last save kept in the history took (see undoLastSave).
BatchStep undoLastSaveStep();
