/*
 * Applies one step to a list of files in order, goes on past a file that fails, and keeps the tag
 * a changed file had before. runBatch reads a file's tag, passes it to the step and puts the file
 * among the changed or the failed. The step builders return closures holding their own copies of
 * tags and edits, so a step can run later and on another thread. The tags kept in a report can go
 * back through restoreStep to undo the batch.
 */
#include "workbench/batchedit.h"

#include <map>
#include <utility>

#include "platform/failurereason.h"
#include "platform/files.h"
#include "workbench/covers.h"

namespace {

// Runs the row's operation; a failure the row said nothing about gets the command's own message, with
// the reason of the failure.
RowResult withFallback(const std::function<RowResult()>& operation, const std::string& message) {
  // Must come before the operation, so that a reason added below belongs to this operation and not
  // to an earlier file.
  clearFailure();
  RowResult result = operation();
  if (!result && result.messages.empty()) result.messages.push_back(withFailureReason(message));
  return result;
}

// Joins the messages with spaces: "A" and "B" become "A B". The fallback also serves a step that
// succeeded without a message but left no file behind.
std::string reasonOf(const RowResult& result, const std::string& fallback) {
  std::string reason;
  for (const std::string& message : result.messages) reason += (reason.empty() ? "" : " ") + message;
  return reason.empty() ? fallback : reason;
}

}  // namespace

// An empty list returns early because front() needs an element. Two tags with the artist "X" but
// the titles "a" and "b" share the artist and leave the title unset; a field empty in all of them
// is shared as an empty text.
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

// Goes by the edited flags, not by the panel's texts, so a field the user emptied is emptied in
// the file too.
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
    // Asked before the file is touched: stopping at index 3 leaves files 0 to 2 done and the rest
    // unread.
    if (progress && !progress(index, path)) {
      report.cancelled = true;
      break;
    }
    audiotag current;
    if (const RowResult read = dispatch.readTag(path, current); !read) {
      report.failures.push_back({path, reasonOf(read, "Can not read the tag of the file: " + path)});
      continue;
    }
    const RowResult done = step(dispatch, path, current);
    // A step may report success and the file still be missing afterwards; that counts as a
    // failure.
    if (!done || !fileExists(path)) {
      report.failures.push_back({path, reasonOf(done, "The file is gone: " + path)});
      continue;
    }
    // Holds the tag as read before the step ran, which is what an undo has to write back.
    report.changed.push_back({path, current});
  }
  return report;
}

BatchStep saveEditsStep(const audiotag& panel, const EditedFields& edited) {
  return [panel, edited](const TagDispatch& dispatch, const std::string& path, const audiotag& current) {
    return withFallback([&] { return dispatch.save(path, withEdits(current, panel, edited)); },
                        "Can not save tag to the file: " + path);
  };
}

BatchStep withCoverEdit(BatchStep step, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return step;
  return [step = std::move(step), edit](const TagDispatch& dispatch, const std::string& path, const audiotag& current) {
    RowResult result = step(dispatch, path, current);
    clearFailure();
    // The cover is written only after the step succeeded, and files whose row has no covers keep
    // the step's result.
    if (result && rowHasCovers(path) && !saveCoverEdit(path, edit))
      result = RowResult::failed({withFailureReason("Can not save the cover to the file: " + path)});
    return result;
  };
}

BatchStep saveWholeStep(const audiotag& tag) {
  return [tag](const TagDispatch& dispatch, const std::string& path, const audiotag&) {
    return withFallback([&] { return dispatch.save(path, tag); }, "Can not save tag to the file: " + path);
  };
}

BatchStep removeTagStep() {
  return [](const TagDispatch& dispatch, const std::string& path, const audiotag&) {
    return withFallback([&] { return dispatch.remove(path); }, "Can not remove tag from the file: " + path);
  };
}

BatchStep restoreStep(const std::vector<ChangedFile>& changed) {
  std::map<std::string, audiotag> before;
  // emplace keeps the first entry of a path that occurs twice, which is its oldest tag.
  for (const ChangedFile& file : changed) before.emplace(file.path, file.before);
  return [before = std::move(before)](const TagDispatch& dispatch, const std::string& path, const audiotag&) {
    const auto found = before.find(path);
    if (found == before.end()) return RowResult::failed({"Nothing to restore in the file: " + path});
    // A tag equal to a default one held no texts, so the tag is removed instead of saving an empty
    // one.
    if (found->second == audiotag{})
      return withFallback([&] { return dispatch.remove(path); }, "Can not remove tag from the file: " + path);
    return withFallback([&] { return dispatch.save(path, found->second); }, "Can not save tag to the file: " + path);
  };
}
