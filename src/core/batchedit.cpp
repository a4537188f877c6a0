/*
 * Runs one step over a list of files and builds the steps that edit, remove or restore their tags.
 * A BatchStep pairs the work on a file with the message for its failure; runBatch calls the work
 * file by file and sorts each outcome into changed or failures. What a step notes in ChangedFile
 * is what restoreStep later takes to put tag and name back, so a batch's changed list is the input
 * of its undo.
 */
#include "core/batchedit.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/saferename.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/savejournal.h"

namespace {

std::string saveMessage(const std::string& path) { return "Can not save tag to the file: " + path; }
std::string removeMessage(const std::string& path) { return "Can not remove tag from the file: " + path; }

// Joins the row's messages with spaces; the fallback serves only when they add up to no text.
std::string reasonOf(const RowResult& result, const std::string& fallback) {
  std::string reason;
  for (const std::string& message : result.messages) reason += (reason.empty() ? "" : " ") + message;
  return reason.empty() ? fallback : reason;
}

}  // namespace

// A field whose value is empty in all tags yields an empty string, which differs from none: none
// means the tags disagree, or that there are no tags. Artists A, A, B give none; A, A, A give A.
CommonFields commonFields(const std::vector<audiotag>& tags) {
  CommonFields common;
  if (tags.empty()) return common;
  for (std::size_t field = 0; field < TagFieldCount; ++field) {
    const std::string& first = audiotagField(tags.front(), field);
    bool same = true;
    for (const audiotag& tag : tags) same = same && audiotagField(tag, field) == first;
    if (same) common[field] = first;
  }
  return common;
}

BatchReport runBatch(const TagDispatch& dispatch, const std::vector<std::string>& paths, const BatchStep& step,
                     const BatchProgress& progress) {
  BatchReport report;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const std::string& path = paths[index];
    if (progress && !progress(index, path)) {
      report.cancelled = true;
      break;
    }
    // Clears what an earlier file noted, so that withFailureReason below cannot blame this file
    // for it.
    clearFailure();
    // The path starts as the one given and a renaming step replaces it, so the existence check
    // below looks for the file under its new name.
    ChangedFile changed{path, {}, {}, {}};
    const RowResult done = step.run(dispatch, path, changed);
    if (!done) report.failures.push_back({path, reasonOf(done, withFailureReason(step.failureMessage(path)))});
    else if (!fileExists(changed.path)) report.failures.push_back({path, "The file is gone: " + changed.path});
    else report.changed.push_back(std::move(changed));
  }
  return report;
}

BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited, const PictureEdit& cover) {
  // The captures are copies, so the step may outlive the arguments. The changes are worked out per
  // file because panelChanges depends on the path.
  return {[panel, edited, cover](const TagDispatch&, const std::string& path, ChangedFile& changed) {
            TagChanges changes{panelChanges(path, panel, edited), cover, std::nullopt};
            return saveTagChanges(path, changes, &changed.saved);
          },
          saveMessage};
}

BatchStep saveWholeStep(const audiotag& tag) {
  EditedFields every;
  every.fill(true);
  return saveEditsStep(tag, every);
}

BatchStep removeTagStep() {
  return {[](const TagDispatch& dispatch, const std::string& path, ChangedFile& changed) {
            return removeWholeTag(dispatch, path, &changed.saved);
          },
          removeMessage};
}

namespace {

// The history holds the same save: undoing through it drops it there too, so that an undo after a
// restart does not take back what was undone already.
RowResult restoreTag(const std::string& path, const SavedTag& saved, SavedTag& restored) {
  if (journalEnabled()) return undoLastSave(path);
  return saveTagChanges(path, undoChanges(saved), &restored);
}

}  // namespace

BatchStep undoLastSaveStep() {
  return {[](const TagDispatch&, const std::string& path, ChangedFile&) { return undoLastSave(path); }, saveMessage};
}

BatchStep restoreStep(const std::vector<ChangedFile>& changed) {
  // Copies of the step share this one map. Its key is the path after the batch, so the step must
  // be run with those paths; if a path occurs twice, the first entry stays.
  auto undone = std::make_shared<std::map<std::string, ChangedFile>>();
  for (const ChangedFile& file : changed) undone->emplace(file.path, file);
  return {[undone](const TagDispatch&, const std::string& path, ChangedFile& restored) {
            const auto found = undone->find(path);
            if (found == undone->end()) return RowResult::failed({"Nothing to restore in the file: " + path});
            const ChangedFile& file = found->second;
            // The tag goes first, while the file is still at path; renameBack then moves it. A
            // file that was only renamed has no tag changes and skips the save.
            if (!file.saved.applied.changesNothing())
              if (RowResult saved = restoreTag(path, file.saved, restored.saved); !saved) return saved;
            if (file.renamedFrom.empty()) return RowResult::done();
            return renameBack(file, restored);
          },
          saveMessage};
}
