#include "core/batchedit.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/savejournal.h"

namespace {

std::string saveMessage(const std::string& path) { return "Can not save tag to the file: " + path; }
std::string removeMessage(const std::string& path) { return "Can not remove tag from the file: " + path; }

std::string reasonOf(const RowResult& result, const std::string& fallback) {
  std::string reason;
  for (const std::string& message : result.messages) reason += (reason.empty() ? "" : " ") + message;
  return reason.empty() ? fallback : reason;
}

}  // namespace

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
    clearFailure();
    SavedTag saved;
    const RowResult done = step.run(dispatch, path, saved);
    if (!done) report.failures.push_back({path, reasonOf(done, withFailureReason(step.failureMessage(path)))});
    else if (!fileExists(path)) report.failures.push_back({path, "The file is gone: " + path});
    else report.changed.push_back({path, std::move(saved)});
  }
  return report;
}

BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited, const PictureEdit& cover) {
  return {[panel, edited, cover](const TagDispatch&, const std::string& path, SavedTag& saved) {
            TagChanges changes{panelChanges(path, panel, edited), cover, std::nullopt};
            return saveTagChanges(path, changes, &saved);
          },
          saveMessage};
}

BatchStep saveWholeStep(const audiotag& tag) {
  EditedFields every;
  every.fill(true);
  return saveEditsStep(tag, every);
}

BatchStep removeTagStep() {
  return {[](const TagDispatch& dispatch, const std::string& path, SavedTag& saved) {
            return removeWholeTag(dispatch, path, &saved);
          },
          removeMessage};
}

BatchStep undoLastSaveStep() {
  return {[](const TagDispatch&, const std::string& path, SavedTag&) { return undoLastSave(path); }, saveMessage};
}

BatchStep restoreStep(const std::vector<ChangedFile>& changed) {
  // The history holds the same saves: undoing through it drops them there too, so that an undo
  // after a restart does not take back what was undone already.
  if (journalEnabled()) return undoLastSaveStep();
  auto undone = std::make_shared<std::map<std::string, TagChanges>>();
  for (const ChangedFile& file : changed) undone->emplace(file.path, undoChanges(file.saved));
  return {[undone](const TagDispatch&, const std::string& path, SavedTag& saved) {
            const auto found = undone->find(path);
            if (found == undone->end()) return RowResult::failed({"Nothing to restore in the file: " + path});
            return saveTagChanges(path, found->second, &saved);
          },
          saveMessage};
}
