// Editing the eight fields of several files at once: what the panel shows for them, what each file
// becomes, and a run over the files one by one that can be stopped between files.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/audiotag.h"
#include "core/dispatch.h"

inline constexpr std::size_t TagFieldCount = 8;

// Per field in panel order: the value every tag holds, or none where two of them differ.
using CommonFields = std::array<std::optional<std::string>, TagFieldCount>;
// Per field in panel order: whether the user edited its box.
using EditedFields = std::array<bool, TagFieldCount>;

CommonFields commonFields(const std::vector<audiotag>& tags);

// The file's own fields, with those of the edited boxes taken from the panel.
audiotag withEdits(const audiotag& own, const audiotag& panel, const EditedFields& edited);

// A file the batch changed, with the fields it held before.
struct ChangedFile {
  std::string path;
  audiotag before;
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
  // The work on one file, given the fields it holds now.
  std::function<RowResult(const TagDispatch& dispatch, const std::string& path, const audiotag& current)> run;
  // What a failure of the step says when the row says nothing, and when the file cannot be locked.
  std::function<std::string(const std::string& path)> failureMessage;
};
// Told before each file (counted from 0); answering false stops the batch before that file.
using BatchProgress = std::function<bool(std::size_t index, const std::string& path)>;

// Reads each file's fields, then runs the step on it, both under one lock of the file; a file whose
// fields cannot be read is left untouched and listed as failed, as is one the step fails on or that is
// gone afterwards. A failure's message ends with its reason.
BatchReport runBatch(const TagDispatch& dispatch, const std::vector<std::string>& paths, const BatchStep& step,
                     const BatchProgress& progress);

// Writes the edited boxes to the file, its other fields kept.
BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited);
// Writes all eight fields.
BatchStep saveWholeStep(const audiotag& tag);
// The step, then the cover edit on each file whose row has covers; the edit's Keep leaves the step as it is.
BatchStep withCoverEdit(BatchStep step, const PictureEdit& edit);
BatchStep removeTagStep();
// Gives each file back the fields it held before the batch that changed it; a file that held none
// loses its tag again.
BatchStep restoreStep(const std::vector<ChangedFile>& changed);
