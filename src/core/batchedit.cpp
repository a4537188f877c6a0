#include "core/batchedit.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/failurereason.h"
#include "platform/files.h"
#include "core/covers.h"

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

audiotag withEdits(const audiotag& own, const audiotag& panel, const EditedFields& edited) {
  audiotag result = own;
  for (std::size_t field = 0; field < TagFieldCount; ++field)
    if (edited[field]) audiotagField(result, field) = audiotagField(panel, field);
  return result;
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
    // The tag is read under the lock of the step's save, so that the fields kept, and the undo's copy,
    // are what the save replaces.
    clearFailure();
    audiotag current;
    std::optional<std::string> failure;
    const RowResult done = underOneLock(path, [&] {
      if (const RowResult read = dispatch.readTag(path, current); !read) {
        failure = reasonOf(read, "Can not read the tag of the file: " + path);
        return read;
      }
      const RowResult stepped = step.run(dispatch, path, current);
      if (!stepped) failure = reasonOf(stepped, withFailureReason(step.failureMessage(path)));
      else if (!fileExists(path)) failure = "The file is gone: " + path;
      return stepped;
    });
    if (!done && !failure) failure = withFailureReason(step.failureMessage(path));
    if (failure) report.failures.push_back({path, *failure});
    else report.changed.push_back({path, current});
  }
  return report;
}

BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited) {
  return {[panel, edited](const TagDispatch& dispatch, const std::string& path, const audiotag& current) {
            return dispatch.save(path, withEdits(current, panel, edited));
          },
          saveMessage};
}

BatchStep withCoverEdit(BatchStep step, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return step;
  auto run = [run = std::move(step.run), edit](const TagDispatch& dispatch, const std::string& path,
                                                const audiotag& current) {
    RowResult result = run(dispatch, path, current);
    clearFailure();
    if (result && rowHasCovers(path) && !saveCoverEdit(path, edit))
      result = RowResult::failed({withFailureReason("Can not save the cover to the file: " + path)});
    return result;
  };
  return {std::move(run), std::move(step.failureMessage)};
}

BatchStep saveWholeStep(const audiotag& tag) {
  return {[tag](const TagDispatch& dispatch, const std::string& path, const audiotag&) { return dispatch.save(path, tag); },
          saveMessage};
}

BatchStep removeTagStep() {
  return {[](const TagDispatch& dispatch, const std::string& path, const audiotag&) { return dispatch.remove(path); },
          removeMessage};
}

BatchStep restoreStep(const std::vector<ChangedFile>& changed) {
  auto before = std::make_shared<std::map<std::string, audiotag>>();
  for (const ChangedFile& file : changed) before->emplace(file.path, file.before);
  // A file that held no tag before loses it again.
  const auto removes = [before](const std::string& path) {
    const auto found = before->find(path);
    return found != before->end() && found->second == audiotag{};
  };
  return {[before, removes](const TagDispatch& dispatch, const std::string& path, const audiotag&) {
            const auto found = before->find(path);
            if (found == before->end()) return RowResult::failed({"Nothing to restore in the file: " + path});
            return removes(path) ? dispatch.remove(path) : dispatch.save(path, found->second);
          },
          [removes](const std::string& path) { return removes(path) ? removeMessage(path) : saveMessage(path); }};
}
