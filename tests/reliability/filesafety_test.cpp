// A save of every row on a path that is not a plain, private regular file: a symbolic link, a file
// with several hard links, another user's file, a file with extended attributes and an ACL, a FIFO,
// a name of the longest length, a file this process may not write, a file another program keeps
// locked, a group member's save of a file of another owner. The save reaches the file itself and
// keeps what identifies it, or refuses with its reason and leaves the file as it was.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "childprocess.h"
#include "journalfolder.h"
#include "permissionchecks.h"
#include "platform/errors.h"
#include "platform/failurereason.h"
#include "platform/fileeditsession.h"
#include "platform/messages.h"
#include "sampleregistry.h"
#include "savedvalues.h"
#include "core/dispatch.h"

namespace {

namespace fs = std::filesystem;

// Saves and removes tags on files whose kind, owner, mode, links or locks make a careless
// replacement visible. The fixture picks one tagged sample for the row under test, and each test
// places it in a fresh folder, gives it the special property, and runs the save or the refusal
// check. What was kept is then judged from outside: by the status, attributes and names the system
// reports, and by reading the title back. Steps that give up root or might block run in a child
// process, so that the test process keeps its rights and can't hang.
struct stat statusOf(const std::string& path) {
  // Zeroed first, so that a path that can't be examined gives zeros and not leftover memory. lstat
  // reports on a symbolic link itself, not on its target.
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}


// A missing attribute, an empty one and one longer than the 4096 bytes of the buffer all give an
// empty string, so a caller comparing two values must also check that the first is not empty.
std::string xattrValue(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  return size < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(size));
}

// The fixture is built anew for each test and row, so the folder and the sample are not shared
// between tests.
class FileSafety : public testing::TestWithParam<const RowDeclaration*> {
protected:
  void SetUp() override {
    extension_ = GetParam()->extensions.front();
    row_ = dispatch_.rowFor("file" + extension_);
    // A file with a tag to carry over, and one whose large texts need the rebuild where a row has one.
    for (const Sample& sample : samplesFor(*GetParam()))
      if (sample.name.rfind("untagged", 0) != 0) {
        sample_ = sample.bytes;
        break;
      }
    // A skip here leaves out the test body, but TearDown still runs.
    if (sample_.empty())
      GTEST_SKIP() << "no tagged sample file of the row " << GetParam()->settingsKey << " could be made";
    previousSink_ = setMessageSink([](MessageKind, const std::string&) { return false; });
  }
  void TearDown() override {
    // An empty sample means that SetUp skipped before it replaced the sink, so there is nothing to
    // put back.
    if (!sample_.empty()) setMessageSink(previousSink_);
  }

  std::string place(const std::string& name) {
    const std::string path = folder_.file(name + extension_);
    writeBytes(path, sample_);
    return path;
  }
  // The large texts with a title of the test's own, by which titleOf can tell that this very save
  // reached the file.
  bool save(const std::string& path, const std::string& title) {
    audiotag texts = largeTexts();
    texts.Title = title;
    return saveEveryBox(path, texts);
  }
  // The save and the remove, each refused with the reason: the file byte for byte as it was.
  void expectRefused(const std::string& path, FailureReason reason) {
    // The remove runs on the file as the save left it, without placing it again: a refused save
    // must not have changed a byte.
    for (const bool saving : {true, false}) {
      SCOPED_TRACE(saving ? "save" : "remove");
      clearFailure();
      // Stays false when the writer throws, so a thrown refusal and a returned one are checked
      // alike.
      bool done = false;
      try {
        done = saving ? saveEveryBox(path, largeTexts()) : static_cast<bool>(row_->remove(path));
      } catch (const VelmoraError&) {
      }
      EXPECT_FALSE(done);
      EXPECT_EQ(readBytes(path), sample_);
      EXPECT_EQ(failureText(lastFailure()), failureText(reason));
    }
  }
  std::string titleOf(const std::string& path) {
    audiotag read;
    row_->readTag(path, read);
    return read.Title;
  }

  std::string extension_;
  TagDispatch dispatch_;
  const FormatRow* row_ = nullptr;
  Bytes sample_;
  TempFolder folder_;
  MessageSink previousSink_;
};

// A rename over the link's own path would put a regular file in place of the link and leave the
// real file with its old title; the checks below catch both.
TEST_P(FileSafety, ASymbolicLinkIsSavedThroughAndStaysALink) {
  const std::string real = place("real");
  const std::string link = folder_.file("link" + extension_);
  fs::create_symlink("real" + extension_, link);
  ASSERT_TRUE(save(link, "Through the link"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real" + extension_);
  EXPECT_EQ(titleOf(real), "Through the link");
  // The extra parentheses keep the macro from taking the comma in the braces as the start of
  // another argument.
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"link" + extension_, "real" + extension_}));
}

// A rename over one name would give that name a new inode and leave the other with the old
// content, so the content has to be replaced within the inode.
TEST_P(FileSafety, AFileWithHardLinksKeepsItsInodeUnderEveryName) {
  const std::string first = place("first");
  const std::string second = folder_.file("second" + extension_);
  fs::create_hard_link(first, second);
  const ino_t inode = statusOf(first).st_ino;
  ASSERT_TRUE(save(first, "Linked"));
  EXPECT_EQ(statusOf(first).st_ino, inode);
  EXPECT_EQ(statusOf(second).st_ino, inode);
  EXPECT_EQ(statusOf(first).st_nlink, 2u);
  EXPECT_EQ(titleOf(second), "Linked");
  EXPECT_NE(readBytes(second), sample_);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"first" + extension_, "second" + extension_}));
}

TEST_P(FileSafety, AnotherUsersFileKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const std::string path = place("theirs");
  // Numeric ids need no account of that number. The mode is set after the owner because chown may
  // clear the set-id bits, and 02640 has one.
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
  ASSERT_TRUE(save(path, "Saved by root"));
  const struct stat after = statusOf(path);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
  // The mask keeps the set-id and sticky bits beside the permissions, and drops the file type.
  EXPECT_EQ(after.st_mode & 07777, 02640u);
  EXPECT_EQ(titleOf(path), "Saved by root");
}

TEST_P(FileSafety, ExtendedAttributesAndTheAclAreKept) {
  const std::string path = place("labelled");
  const std::string label = "kept label";
  if (::setxattr(path.c_str(), "user.velmora.test", label.data(), label.size(), 0) != 0)
    GTEST_SKIP() << "the file system refuses user extended attributes";
  // Set before the ACL: once a file has an ACL mask, the group bits of chmod change that mask.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool haveAcl =
      haveProgram("setfacl") && runProgram({"setfacl", "-m", "u:4321:r--,g::r--,m::r--", path}) == 0;
  const std::string acl = xattrValue(path, "system.posix_acl_access");
  // Read after setfacl, which may alter the group bits, so that the comparison is with the mode
  // the save really met.
  const mode_t mode = statusOf(path).st_mode & 07777;
  ASSERT_TRUE(save(path, "Labelled"));
  EXPECT_EQ(xattrValue(path, "user.velmora.test"), label);
  EXPECT_EQ(statusOf(path).st_mode & 07777, mode);
  // The skip stands after the attribute and mode checks, so these count even where ACLs can't be
  // tested.
  if (!haveAcl) GTEST_SKIP() << "setfacl missing or the file system refuses ACLs; the attribute was kept";
  EXPECT_FALSE(acl.empty());
  EXPECT_EQ(xattrValue(path, "system.posix_acl_access"), acl) << "the ACL changed";
}

// Opening a FIFO can wait for its other end without limit, so all three operations run in a child
// with one second to finish. Refusing by exception is fine for the read and the remove; only a
// save that claims success makes the exit status 1.
TEST_P(FileSafety, AFifoIsRefusedAtOnce) {
  const std::string fifo = folder_.file("pipe" + extension_);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto status = runInChild(
      [&] {
        audiotag read;
        try {
          row_->readTag(fifo, read);
        } catch (const VelmoraError&) {
        }
        const bool saved = save(fifo, "Into a pipe");
        try {
          row_->remove(fifo);
        } catch (const VelmoraError&) {
        }
        return saved ? 1 : 0;
      },
      std::chrono::seconds(1));
  ASSERT_TRUE(status.has_value()) << "a read, save or remove of a FIFO blocks";
  EXPECT_EQ(*status, 0) << "the save of a FIFO reported success";
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_P(FileSafety, TheCommandLineRefusesAFifoAtOnce) {
  const char* binaryDir = std::getenv("VELMORA_BINARY_DIR");
  const std::string program = binaryDir != nullptr ? std::string(binaryDir) + "/velmora-tag" : "";
  if (program.empty() || !fs::exists(program)) GTEST_SKIP() << "velmora-tag not built";
  const std::string fifo = folder_.file("pipe" + extension_);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"save", fifo, "--title", "x"}, "Can not save tag to the file: " + fifo},
      {{"remove", fifo}, "Can not remove tag from the file: " + fifo},
      {{"show", fifo}, "Cannot open the file " + fifo},
  };
  for (const Case& command : cases) {
    SCOPED_TRACE(command.arguments[0]);
    // The second "sh" becomes $0 of the script, so that "$@" holds just the program and its
    // arguments, with no quoting needed for the path. The error stream is joined to the output,
    // where the message is looked for.
    std::vector<std::string> argv = {"sh", "-c", "timeout 1 \"$@\" 2>&1", "sh", program};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    std::string output;
    const int status = runProgram(argv, &output);
    // timeout exits with 124 when it had to stop the command, which tells a blocked command from
    // one that failed in another way.
    EXPECT_NE(status, 124) << "the command blocks on the FIFO";
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find(command.message), std::string::npos) << output;
  }
}

TEST_P(FileSafety, ANameOfTheLongestLengthIsSaved) {
  // Linux file systems commonly allow 255 bytes in a name. With ".flac" that is 250 letters and 5
  // of extension; a temporary name made by adding even one character to it would be too long.
  const std::string name(255 - extension_.size(), 'n');
  const std::string path = place(name);
  ASSERT_TRUE(save(path, "Long name"));
  EXPECT_EQ(titleOf(path), "Long name");
  EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{name + extension_});
}

TEST_P(FileSafety, ALeftoverOfTheOldTemporaryNameIsNotTouched) {
  const std::string path = place("song");
  const Bytes leftover = toBytes("someone's file");
  // A save that used this name for its own temporary file would overwrite or remove it.
  writeBytes(path + "~", leftover);
  ASSERT_TRUE(save(path, "Beside a leftover"));
  EXPECT_EQ(readBytes(path + "~"), leftover);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"song" + extension_, "song" + extension_ + "~"}));
}

TEST_P(FileSafety, AFileThatMayNotBeWrittenIsRefusedAndKeepsOwnerAndMode) {
  const struct Case {
    const char* name;
    mode_t mode;
    bool anotherUsers;  // given to another user, with root held to the permissions as anyone
  } cases[] = {
      {"a read-only file", 0444, false},
      {"a file without any permission bit", 0, false},
      // In a folder the user may write, where a rename over it would take it over.
      {"another user's file only they may write", 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = place("kept");
    if (c.anotherUsers && (::geteuid() != 0 || ::chown(path.c_str(), 4321, 4321) != 0)) {
      // A message and not GTEST_SKIP, which would mark the whole test as skipped although the
      // other cases ran.
      std::cout << "skipped \"" << c.name << "\": needs root to give the file away\n";
      continue;
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const struct stat before = statusOf(path);
    {
      // The block ends the permission checks before the status is read and the next case places
      // its file.
      std::optional<PermissionChecks> asAnyone;
      if (c.anotherUsers) asAnyone.emplace();
      expectRefused(path, FailureReason::readOnly);
    }
    const struct stat after = statusOf(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // The same inode shows that no new file was renamed over this one, which the folder's
    // permissions alone would allow.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{"kept" + extension_});
  }
}

TEST_P(FileSafety, ALockAnotherProgramKeepsEndsTheSaveAtTheLimit) {
  const std::string path = place("locked");
  // flock locks belong to the open file, not to the process, so a second open in this same process
  // is held off as another program would be. The lock is advisory, so the plain reads in
  // expectRefused still work.
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // The limit is set for FileEditSession as a whole, not for one session, so it is put back after
  // the check; otherwise later tests would give up after 200 ms.
  FileEditSession::setLockWaitLimit(std::chrono::milliseconds(200));
  expectRefused(path, FailureReason::inUse);
  FileEditSession::setLockWaitLimit(std::chrono::seconds(10));
  ::close(holder);
  EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{"locked" + extension_});
}

// A member of the file's group may write it, but may not give a new file its owner: the new
// content goes over the old inode, so that the owner keeps the file.
TEST_P(FileSafety, AGroupMembersSaveKeepsOwnerGroupModeAndInode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a member of another owner's group";
  constexpr uid_t owner = 4321, member = 4323;
  constexpr gid_t group = 4322;
  const std::string path = place("shared");
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  // Lets the member create files in the folder, so that a rename would be possible and the
  // unchanged inode below says something.
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  const struct stat before = statusOf(path);
  const auto saved = runInChild(
      [&] {
        const gid_t groups[] = {group};
        // The groups go first and the user last, since giving up user 0 takes away the right to
        // change the groups. Only the child does this; the parent stays root for the checks.
        if (::setgroups(1, groups) != 0 || ::setresgid(member, member, member) != 0 ||
            ::setresuid(member, member, member) != 0)
          return 2;
        // The member's saves keep their journal in a state folder of the member's own.
        const JournalFolder memberJournal;
        // Exit status 1 is a failed save, and 2 above a failed change of user, so that the parent
        // can tell the two apart.
        return save(path, "Saved by a member") ? 0 : 1;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(saved.has_value()) << "the save hangs";
  ASSERT_NE(*saved, 2) << "could not become a group member";
  EXPECT_EQ(*saved, 0) << "the member's save failed";
  const struct stat after = statusOf(path);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(titleOf(path), "Saved by a member");
  EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{"shared" + extension_});
}

// Runs every test above once for each declared row, under the name rowTestName gives it.
INSTANTIATE_TEST_SUITE_P(EveryRow, FileSafety, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
