/*
 * Plans and runs the renaming of files after their tags. planRename turns one tag into a target
 * path or a problem, settleRenames then compares all plans with each other and with the folders on
 * disk, and renameStep wraps the settled plans for the batch. A problem text is what stops a file:
 * once it is set, the file no longer counts as moving, which can in turn block those waiting for
 * its name. The sequence left by settleRenames matters, since a name must be vacated before
 * another file takes it.
 */
#include "core/renameplan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/saferename.h"
#include "core/tagsave.h"
#include "platform/text.h"

namespace {

constexpr std::size_t maxNameBytes = 255;

// A folder or file name of the format's text; empty when the text gives no usable name.
std::string namePart(std::string_view raw, bool windowsSafe, std::size_t maxBytes) {
  // A name of nothing but dots and spaces ends up empty in the Windows mode: find_last_not_of
  // gives npos, and npos + 1 is 0.
  std::string part = trimText(raw);
  // Other systems drop dots and spaces at the end of a name.
  if (windowsSafe) part.resize(part.find_last_not_of(". ") + 1);
  const std::string cut = cutText(part, maxBytes);
  // These two would mean the folder itself or its parent, so they count as no name.
  return cut == "." || cut == ".." ? std::string() : cut;
}

// The path below the folder the format's text names, each part cleaned and cut; empty when a part is empty.
std::string relativeName(const std::string& text, const std::string& extension, bool windowsSafe) {
  std::string relative;
  // With ".ogg", "A/B" becomes "A/B.ogg". "A//B", "/A" and "A/" each hold an empty part and give
  // an empty result, which planRename reports as a problem.
  for (std::size_t begin = 0;;) {
    const std::size_t slash = text.find('/', begin);
    const bool last = slash == std::string::npos;
    const std::string_view raw = std::string_view(text).substr(begin, last ? std::string::npos : slash - begin);
    // The last part shares its 255 bytes with the extension: ".flac" leaves 250. The min keeps an
    // overlong extension from wrapping the unsigned subtraction to a huge room.
    const std::size_t room = last ? maxNameBytes - std::min(extension.size(), maxNameBytes) : maxNameBytes;
    const std::string part = namePart(raw, windowsSafe, room);
    if (part.empty()) return {};
    relative += part;
    if (last) return relative + extension;
    relative += '/';
    begin = slash + 1;
  }
}

// Device and inode together tell whether two paths lead to one file. The defaulted comparison lets
// it serve as a map key.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

// The files of each folder asked about, read once: a look-up per name would cost a system call for
// each of thousands of files.
class FolderListings {
public:
  // Answers from a snapshot taken at the first question about a folder, so renames made afterwards
  // are not seen. Nothing comes back for a name that is not listed.
  std::optional<FileIdentity> identityOf(const std::string& path) {
    const std::string folder = folderOf(path);
    auto listing = listings_.find(folder);
    if (listing == listings_.end()) listing = listings_.emplace(folder, read(folder.empty() ? "." : folder)).first;
    const auto entry = listing->second.inodes.find(path.substr(folder.size()));
    if (entry == listing->second.inodes.end()) return std::nullopt;
    return FileIdentity{listing->second.device, entry->second};
  }

private:
  struct Listing {
    dev_t device = 0;
    std::unordered_map<std::string, ino_t> inodes;
  };

  static Listing read(const std::string& folder) {
    Listing listing;
    struct stat info {};
    DIR* entries = ::opendir(folder.c_str());
    // A folder that can't be opened, such as one the rename has yet to make, gives an empty
    // listing: all names in it count as free.
    if (!entries || ::fstat(::dirfd(entries), &info) != 0) {
      if (entries) ::closedir(entries);
      return listing;
    }
    listing.device = info.st_dev;
    while (const dirent* entry = ::readdir(entries)) listing.inodes.emplace(entry->d_name, entry->d_ino);
    ::closedir(entries);
    return listing;
  }

  std::map<std::string, Listing> listings_;
};

// The path with its folder resolved, so that two spellings of one place compare equal.
class CanonicalNames {
public:
  std::string of(const std::string& path) {
    const std::string folder = folderOf(path);
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      char resolved[PATH_MAX];
      // A folder that can't be resolved keeps its spelling, so targets in it compare by their
      // text.
      const bool ok = ::realpath(folder.empty() ? "." : folder.c_str(), resolved) != nullptr;
      found = folders_.emplace(folder, ok ? std::string(resolved) + "/" : folder).first;
    }
    return found->second + path.substr(folder.size());
  }

private:
  std::map<std::string, std::string> folders_;
};

// Who stands in the way of each rename, and the order that lets every file move.
class RenameOrder {
public:
  // Works on the caller's vector by reference and writes problems into it; blocker_ holds, for
  // each file, the index of the selected file now sitting on its target.
  explicit RenameOrder(std::vector<PlannedFile>& files) : files_(files), blocker_(files.size(), none) {}

  // Must run before ordered(), which relies on the blockers found here. The first loop has to
  // finish before any target is looked up, because a target may belong to a file further down the
  // selection.
  void markClashes() {
    CanonicalNames canonical;
    FolderListings listings;
    std::map<std::string, std::vector<std::size_t>> byTarget;
    std::map<FileIdentity, std::size_t> selected;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (const std::optional<FileIdentity> identity = listings.identityOf(files_[i].path)) selected.emplace(*identity, i);
      if (moves(i)) byTarget[canonical.of(files_[i].target)].push_back(i);
    }
    // No file wins a shared name: all of those sharing it get the problem and stay where they are.
    for (const auto& [target, sharing] : byTarget)
      if (sharing.size() > 1)
        for (const std::size_t i : sharing)
          files_[i].problem = std::to_string(sharing.size()) + " files of the selection would get the name " +
                              files_[i].target;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!moves(i)) continue;
      // Of three outcomes, a file outside the selection is a problem, the file itself is no
      // obstacle, and another selected file becomes the blocker. With 1.mp3 going to 2.mp3 and
      // 2.mp3 to 3.mp3, the first file's blocker is the second.
      const std::optional<FileIdentity> there = listings.identityOf(files_[i].target);
      if (!there) continue;
      const auto other = selected.find(*there);
      if (other == selected.end()) files_[i].problem = "Another file has the name " + files_[i].target;
      // The file's own name spelled otherwise, where case is ignored: it renames itself.
      else if (other->second != i) blocker_[i] = other->second;
    }
  }

  // Files whose way stays blocked (a blocker that does not move, or a circle) are left as they are.
  std::vector<PlannedFile> ordered() {
    std::vector<int> state(files_.size(), 0);  // 0 new, 1 being placed, 2 placed
    std::vector<PlannedFile> order;
    // Files with a problem are placed too, so the result has as many entries as the selection and
    // the batch can report each one.
    for (std::size_t i = 0; i < files_.size(); ++i) place(i, state, order);
    return order;
  }

private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // Depends on the current problem text, so the answer can turn from true to false while clashes
  // are marked and files are placed.
  bool moves(std::size_t i) const { return files_[i].problem.empty() && files_[i].target != files_[i].path; }

  // Places the file after the one whose name it takes.
  void place(std::size_t i, std::vector<int>& state, std::vector<PlannedFile>& order) {
    if (state[i] == 2) return;
    // Coming back to a file still being placed means a circle. For a to b and b to a, placing a
    // leads to b and back to a; a gets a problem, so b's blocker stays and b gets one as well.
    if (state[i] == 1) {
      files_[i].problem = "The files of the selection would take each other's names: " + files_[i].target;
      return;
    }
    state[i] = 1;
    if (const std::size_t blocker = blocker_[i]; blocker != none && moves(i)) {
      place(blocker, state, order);
      // A blocker that stays keeps its name, so the refusal travels up the whole chain of files
      // waiting behind it.
      if (!moves(blocker)) files_[i].problem = "Another file has the name " + files_[i].target;
    }
    state[i] = 2;
    // The copy is taken only now because the problem may have been set just above; by this point
    // the blocker is already in the list.
    order.push_back(files_[i]);
  }

  std::vector<PlannedFile>& files_;
  std::vector<std::size_t> blocker_;
};

}  // namespace

// The slash stays on the folder so that folder plus name gives the path again without a special
// case for bare names.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extensionOf(const std::string& path) {
  // Without a slash, npos + 1 is 0, the start of the name. A dot at or before that start is no
  // extension: ".hidden" and "a.b/song" give none, while "x.tar.gz" gives ".gz".
  const std::size_t nameStart = path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot <= nameStart ? std::string() : path.substr(dot);
}

std::string nameSafeValue(const std::string& value, bool windowsSafe) {
  std::string safe = value;
  for (char& c : safe) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F ||
        (windowsSafe && std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos))
      c = '_';
  }
  return safe;
}

PlannedFile planRename(const std::string& path, const RenameOptions& options) {
  // All paths start as the file's own and the problem empty, so a plan that stops early has a
  // target equal to its path.
  PlannedFile planned{path, path, path, {}, path};
  Tag tag;
  if (const RowResult read = readWholeTag(path, tag); !read) {
    planned.problem = readProblem(read, path);
    return planned;
  }
  // Values are cleaned before the text is split at slashes, so only the format's own slashes make
  // folders: "AC/DC" becomes "AC_DC" and stays one part.
  const std::string text = formatTag(options.format, tag, [&options](const std::string& value) {
    return nameSafeValue(value, options.windowsSafe);
  });
  const std::string relative = relativeName(text, extensionOf(path), options.windowsSafe);
  if (relative.empty()) {
    planned.problem = "The format gives an empty name or folder for the file " + path;
    return planned;
  }
  planned.target = folderOf(path) + relative;
  planned.after = planned.target;
  return planned;
}

void settleRenames(std::vector<PlannedFile>& files) {
  RenameOrder order(files);
  order.markClashes();
  files = order.ordered();
}

// The plans are looked up by path, and the map does not keep the order of settleRenames: the batch
// must be given its paths in that order. The shared pointer keeps the plans alive for as long as
// the step exists.
BatchStep renameStep(const std::vector<PlannedFile>& files) {
  auto planned = std::make_shared<std::map<std::string, PlannedFile>>();
  for (const PlannedFile& file : files) planned->emplace(file.path, file);
  return {[planned](const TagDispatch&, const std::string& path, ChangedFile& changed) {
            const auto found = planned->find(path);
            if (found == planned->end()) return RowResult::failed({"Not planned: " + path});
            const PlannedFile& file = found->second;
            if (!file.problem.empty()) return RowResult::failed({file.problem});
            if (file.target == path) return RowResult::done();
            return renameFile(path, file.target, changed);
          },
          [](const std::string& path) { return "Can not rename the file: " + path; }};
}
