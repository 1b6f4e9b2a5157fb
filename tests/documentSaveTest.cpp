// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The pane's lines saved to a file: the very file kestrova-list writes for the same folder; nothing
// lost when the disk fills, the folder goes, the file system is read-only, the disk fails to sync
// or the save is stopped at any of its steps; only a regular file the user may write is replaced,
// and it stays what it was (owner, mode, links); also while the store goes on changing on another
// thread.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "displayText.h"
#include "documentSave.h"
#include "hostileTree.h"
#include "outputDirTree.h"
#include "runCommand.h"
#include "statusRecorder.h"
#include "tempTree.h"

namespace {

// A fault injected into fsync: while set, every call fails as a disk that cannot write its blocks
// does. It stands in for the C library's, for this program alone.
std::atomic<bool> failingSyncs = false;

}  // namespace

extern "C" int fsync(int fd) {
  if (failingSyncs.load()) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace kestrova::testing {
namespace {

// Not a user of this machine, and not root.
constexpr uid_t kOther = 65534;

// Fills a line store, as the pane does.
class TStoreSink final : public TOutputSink {
 public:
  explicit TStoreSink(TLineStore& store) : store_(store) {}
  void Clear() override { store_.Clear(); }
  void SetBold(bool bold) override { current_.bold = bold; }
  void SetColor(TColor color) override { current_.color = color; }
  void AddLine(std::string_view text) override { store_.Append(text, current_); }

 private:
  TLineStore& store_;
  TLineStore::TAttributes current_;
};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TSaveResult Save(const TLineView& lines, const std::string& path,
                 TDocumentFormat format = TDocumentFormat::kText, bool stopped = false) {
  TSaveControl control;
  if (stopped) control.Stop();
  const TSaveResult result = SaveLines(lines, {path, format, "title"}, control);
  if (result.end == TSaveResult::TEnd::kSaved) {
    EXPECT_EQ(control.Written(), lines.Count());
  }
  return result;
}

struct TFileState {
  std::string bytes;
  ino_t inode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  friend bool operator==(const TFileState&, const TFileState&) = default;
};

void PrintTo(const TFileState& state, std::ostream* out) {
  *out << "{\"" << state.bytes << "\", inode " << state.inode << ", " << state.links << " links, "
       << state.owner << ":" << state.group << ", mode " << std::oct << state.mode << std::dec
       << "}";
}

TFileState StateOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {ReadAll(path), status.st_ino, status.st_nlink,
          status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777)};
}

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), mode);
}

TLineStore& OneLine() {
  static TLineStore store;
  if (store.Count() == 0) store.Append("new", {});
  return store;
}

// A small tmpfs, unmounted when the test ends; none where mounting is refused.
class TTmpfs {
 public:
  TTmpfs(const std::string& at, const std::string& size) : at_(at) {
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~TTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() const {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

class DocumentSaveTest : public ::testing::TestWithParam<TDocumentFormat> {};

// The window's saved file and kestrova-list's output are one and the same, byte for byte.
TEST_P(DocumentSaveTest, SavesTheFileKestrovaListWrites) {
  const TTempTree tree;
  BuildHostileTree(tree, "hostile");
  TLineStore store;
  TStoreSink sink(store);
  TStatusRecorder status;
  RunOutputCommand(tree.Path("hostile"), sink, status);
  const std::string format(DocumentExtension(GetParam()) == "txt" ? "text"
                                                                  : DocumentExtension(GetParam()));
  const TRun listed =
      RunCommand(tree, KESTROVA_LIST, "--format=" + format + " '" + tree.Path("hostile") + "'");
  ASSERT_EQ(listed.status, 0) << listed.err;

  TSaveControl control;
  const TSaveResult saved = SaveLines(
      store, {tree.Path("saved"), GetParam(), DisplayText(tree.Path("hostile"))}, control);
  ASSERT_EQ(saved.end, TSaveResult::TEnd::kSaved) << saved.error;
  EXPECT_EQ(ReadAll(tree.Path("saved")), listed.out);
  EXPECT_EQ(control.Written(), store.Count());
}

INSTANTIATE_TEST_SUITE_P(Formats, DocumentSaveTest,
                         ::testing::Values(TDocumentFormat::kText, TDocumentFormat::kHtml,
                                           TDocumentFormat::kRtf, TDocumentFormat::kJson),
                         [](const auto& info) {
                           return std::string(DocumentExtension(info.param));
                         });

struct TFailure {
  const char* name;
  int error;
};

class SaveFailureTest : public ::testing::TestWithParam<TFailure> {};

// Whatever stops the save part-way, the file that was there keeps every byte, and nothing else is
// left beside it.
TEST_P(SaveFailureTest, LeavesTheExistingFileUntouched) {
  const TTempTree tree;
  tree.Folder("disk");
  const TTmpfs disk(tree.Path("disk"), "256k");
  if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root?)";
  const std::string kept = "the listing saved before\n";
  std::ofstream(tree.Path("disk/listing.html")) << kept;
  ::chmod(tree.Path("disk/listing.html").c_str(), 0640);

  TLineStore store;  // about 1.5 MB, more than the disk holds
  for (int i = 0; i < 50'000; ++i) store.Append("│  ├(12345)file-" + std::to_string(i), {});
  std::string target = tree.Path("disk/listing.html");
  const int error = GetParam().error;
  if (error == EROFS) {
    ASSERT_TRUE(disk.MakeReadOnly());
  }
  if (error == ENOENT) target = tree.Path("disk/gone/listing.html");

  const TSaveResult result = Save(store, target, TDocumentFormat::kHtml, error == 0);
  EXPECT_EQ(result.end, error == 0 ? TSaveResult::TEnd::kStopped : TSaveResult::TEnd::kFailed);
  EXPECT_EQ(result.error, error);
  EXPECT_EQ(ReadAll(tree.Path("disk/listing.html")), kept);
  EXPECT_EQ(FilesIn(tree.Path("disk")), std::vector<std::string>{"listing.html"});
}

INSTANTIATE_TEST_SUITE_P(Failures, SaveFailureTest,
                         ::testing::Values(TFailure{"disk_full", ENOSPC},
                                           TFailure{"folder_gone", ENOENT},
                                           TFailure{"read_only", EROFS}, TFailure{"stopped", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the target is before a save: the files a test makes, the name the user chooses, and the
// file that must hold the document afterwards.
struct TTargetCase {
  const char* name;
  std::function<void(const TTempTree&)> make;
  const char* chosen;
  const char* written;
  bool inPlace;  // written into, so that it stays the same file
};

void PrintTo(const TTargetCase& target, std::ostream* out) { *out << target.name; }

const TTargetCase kNewFile{"new_file", [](const TTempTree&) {}, "new.txt", "new.txt", false};
const TTargetCase kOldFile{"old_file",
                           [](const TTempTree& tree) { Write(tree.Path("old.txt"), "old", 0604); },
                           "old.txt", "old.txt", false};
const TTargetCase kHardLink{"hard_link",
                            [](const TTempTree& tree) {
                              Write(tree.Path("a.txt"), "old");
                              ::link(tree.Path("a.txt").c_str(), tree.Path("b.txt").c_str());
                            },
                            "a.txt", "b.txt", true};

std::vector<std::string> LinksIn(const std::string& folder) {
  std::vector<std::string> links;
  for (const std::string& name : FilesIn(folder)) {
    if (std::filesystem::is_symlink(folder + "/" + name)) links.push_back(name);
  }
  return links;
}

class KeepsTheTargetTest : public ::testing::TestWithParam<TTargetCase> {};

// Whatever the target is, the file that holds the document afterwards is the one the user meant,
// with the owner and mode it had; links stay links and lead to it; hard links stay one file; and
// nothing else is left in the folder.
TEST_P(KeepsTheTargetTest, TheTargetStaysWhatItWas) {
  const TTempTree tree;
  tree.Folder("sub");
  GetParam().make(tree);
  const std::string written = tree.Path(GetParam().written);
  const TFileState before = StateOf(written);
  std::vector<std::string> files = FilesIn(tree.Root());
  const std::filesystem::path writtenPath(written);
  if (before.inode == 0 && writtenPath.parent_path() == tree.Root()) {
    files.push_back(writtenPath.filename());
  }
  std::sort(files.begin(), files.end());
  const std::vector<std::string> links = LinksIn(tree.Root());

  const TSaveResult result = Save(OneLine(), tree.Path(GetParam().chosen));

  ASSERT_EQ(result.end, TSaveResult::TEnd::kSaved) << result.error;
  const TFileState after = StateOf(written);
  EXPECT_EQ(after.bytes, "new\n");
  if (before.inode != 0) {
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
  }
  if (GetParam().inPlace) {
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.links, before.links);
  }
  EXPECT_EQ(FilesIn(tree.Root()), files);
  EXPECT_EQ(LinksIn(tree.Root()), links);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, KeepsTheTargetTest,
    ::testing::Values(kNewFile, kOldFile, kHardLink,
                      TTargetCase{"link_to_a_file",
                                  [](const TTempTree& tree) {
                                    Write(tree.Path("old.txt"), "old", 0604);
                                    tree.Link("old.txt", "link.txt");
                                  },
                                  "link.txt", "old.txt", false},
                      TTargetCase{"dangling_link",
                                  [](const TTempTree& tree) { tree.Link("new.txt", "link.txt"); },
                                  "link.txt", "new.txt", false},
                      // A chain: an absolute link to a link that dangles into a folder of its own.
                      TTargetCase{"dangling_chain",
                                  [](const TTempTree& tree) {
                                    tree.Link("sub/end.txt", "middle.txt");
                                    tree.Link(tree.Path("middle.txt"), "link.txt");
                                  },
                                  "link.txt", "sub/end.txt", false},
                      // As root, another user's file is replaced and handed back to its owner.
                      TTargetCase{"another_owner",
                                  [](const TTempTree& tree) {
                                    Write(tree.Path("theirs.txt"), "old", 0640);
                                    ::chown(tree.Path("theirs.txt").c_str(), kOther, kOther);
                                  },
                                  "theirs.txt", "theirs.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TNotAFile {
  const char* name;
  unsigned type;
  std::function<bool(const TTempTree&, const std::string&)> make;  // false where refused here
};

class RefusesWhatIsNotAFileTest : public ::testing::TestWithParam<TNotAFile> {};

// A FIFO, a folder, a device or a socket is never replaced by a regular file, nor opened (a FIFO
// would hold the save up until a reader came), whether named directly or through a link.
TEST_P(RefusesWhatIsNotAFileTest, RefusedWithWhatItIs) {
  const TTempTree tree;
  if (!GetParam().make(tree, tree.Path("target"))) GTEST_SKIP() << "cannot be made here";
  tree.Link("target", "link");
  for (const char* chosen : {"target", "link"}) {
    const TSaveResult result = Save(OneLine(), tree.Path(chosen));
    EXPECT_EQ(result.end, TSaveResult::TEnd::kNotAFile) << chosen;
    EXPECT_EQ(result.fileType, GetParam().type) << chosen;
    struct stat status {};
    ASSERT_EQ(::lstat(tree.Path("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(FilesIn(tree.Root()), (std::vector<std::string>{"link", "target"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusesWhatIsNotAFileTest,
    ::testing::Values(TNotAFile{"fifo", S_IFIFO,
                                [](const TTempTree&, const std::string& path) {
                                  return ::mkfifo(path.c_str(), 0666) == 0;
                                }},
                      TNotAFile{"folder", S_IFDIR,
                                [](const TTempTree&, const std::string& path) {
                                  return ::mkdir(path.c_str(), 0777) == 0;
                                }},
                      // What /dev/null is.
                      TNotAFile{"device", S_IFCHR,
                                [](const TTempTree&, const std::string& path) {
                                  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) ==
                                         0;
                                }},
                      TNotAFile{"socket", S_IFSOCK,
                                [](const TTempTree&, const std::string& path) {
                                  sockaddr_un address{};
                                  address.sun_family = AF_UNIX;
                                  if (path.size() >= sizeof address.sun_path) return false;
                                  path.copy(address.sun_path, path.size());
                                  const TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
                                  return ::bind(socket.Get(),
                                                reinterpret_cast<const sockaddr*>(&address),
                                                sizeof address) == 0;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fails to sync: the file is never put in the target's place, whether by a rename or
// by a copy into it, and nothing is left beside it.
TEST(DocumentSaveTest, AFailedSyncLeavesTheTargetUntouched) {
  for (const TTargetCase& target : {kNewFile, kOldFile, kHardLink}) {
    SCOPED_TRACE(target.name);
    const TTempTree tree;
    target.make(tree);
    const TFileState before = StateOf(tree.Path(target.written));
    const std::vector<std::string> files = FilesIn(tree.Root());

    failingSyncs = true;
    const TSaveResult result = Save(OneLine(), tree.Path(target.chosen));
    failingSyncs = false;

    EXPECT_EQ(result.end, TSaveResult::TEnd::kFailed);
    EXPECT_EQ(result.error, EIO);
    EXPECT_EQ(StateOf(tree.Path(target.written)), before);
    EXPECT_EQ(FilesIn(tree.Root()), files);
  }
}

// Stops the save when it reaches `at`, as Esc would then.
class TStopAt final : public TSaveControl {
 public:
  explicit TStopAt(TStep at) : at_(at) {}
  std::optional<bool> inTime;  // what the stop answered

 protected:
  void OnStep(TStep step) override {
    if (step == at_) inTime = Stop();
  }

 private:
  TStep at_;
};

// A stop at any step either comes in time, and the save ends stopped with the target untouched
// and nothing left beside it, or comes once the target is being replaced, and the save ends saved:
// never the one said and the other done. Every step before the replacing is in time.
TEST(DocumentSaveTest, AStopAtEachStepIsEitherInTimeOrTooLate) {
  using TStep = TSaveControl::TStep;
  TLineStore store;  // a few steps of lines
  for (int i = 0; i < 10'000; ++i) store.Append("line " + std::to_string(i), {});
  for (const TTargetCase& target : {kNewFile, kOldFile, kHardLink}) {
    for (const TStep at : {TStep::kOpening, TStep::kWriting, TStep::kSyncing, TStep::kReplacing}) {
      SCOPED_TRACE(std::string(target.name) + ", step " + std::to_string(int(at)));
      const TTempTree tree;
      target.make(tree);
      const TFileState before = StateOf(tree.Path(target.written));
      const std::vector<std::string> files = FilesIn(tree.Root());

      TStopAt control(at);
      const TSaveResult result =
          SaveLines(store, {tree.Path(target.chosen), TDocumentFormat::kText, ""}, control);

      ASSERT_TRUE(control.inTime.has_value());
      EXPECT_EQ(*control.inTime, at != TStep::kReplacing);
      if (*control.inTime) {
        EXPECT_EQ(result.end, TSaveResult::TEnd::kStopped);
        EXPECT_EQ(StateOf(tree.Path(target.written)), before);
        EXPECT_EQ(FilesIn(tree.Root()), files);
      } else {
        EXPECT_EQ(result.end, TSaveResult::TEnd::kSaved);
        EXPECT_EQ(ReadAll(tree.Path(target.written)).size(), store.TextBytes() + store.Count());
      }
    }
  }
}

// As a user who is not root: a file the user may not write is refused with the system's reason,
// even where the user could replace it (a read-only file of the user's, root's file in the user's
// folder); root's file that the user may write is written in place and stays root's; the user's
// file in a folder that takes no new file is written in place too.
TEST(DocumentSaveTest, AsAnotherUserOnlyWhatTheUserMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  const TTempTree tree;
  tree.Folder("mine");
  ::chown(tree.Path("mine").c_str(), kOther, kOther);
  tree.Folder("root's");
  Write(tree.Path("mine/read-only.txt"), "old", 0444);
  ::chown(tree.Path("mine/read-only.txt").c_str(), kOther, kOther);
  Write(tree.Path("mine/root's.txt"), "old", 0644);
  Write(tree.Path("mine/open.txt"), "old", 0666);
  Write(tree.Path("root's/mine.txt"), "old", 0640);
  ::chown(tree.Path("root's/mine.txt").c_str(), kOther, kOther);

  struct TCase {
    const char* chosen;
    TSaveResult::TEnd end;
    int error;
  };
  const TCase cases[] = {
      {"mine/read-only.txt", TSaveResult::TEnd::kFailed, EACCES},
      {"mine/root's.txt", TSaveResult::TEnd::kFailed, EACCES},
      {"mine/open.txt", TSaveResult::TEnd::kSaved, 0},
      {"root's/mine.txt", TSaveResult::TEnd::kSaved, 0},
      {"root's/new.txt", TSaveResult::TEnd::kFailed, EACCES},
  };
  std::vector<TFileState> before;
  for (const TCase& c : cases) before.push_back(StateOf(tree.Path(c.chosen)));

  // The saves run in a child that has become the other user; their ends come back through a pipe.
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(results[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
        ::setresuid(kOther, kOther, kOther) != 0) {
      std::_Exit(2);
    }
    for (const TCase& c : cases) {
      const TSaveResult result = Save(OneLine(), tree.Path(c.chosen));
      const int ended[] = {static_cast<int>(result.end), result.error};
      if (::write(results[1], ended, sizeof ended) != sizeof ended) std::_Exit(3);
    }
    std::_Exit(0);
  }
  ::close(results[1]);
  const TUniqueFd reading(results[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.chosen);
    int ended[2] = {};
    ASSERT_EQ(::read(reading.Get(), ended, sizeof ended), static_cast<ssize_t>(sizeof ended));
    EXPECT_EQ(ended[0], static_cast<int>(c.end));
    EXPECT_EQ(ended[1], c.error);
    const TFileState after = StateOf(tree.Path(c.chosen));
    if (c.end == TSaveResult::TEnd::kSaved) {
      EXPECT_EQ(after.bytes, "new\n");
      EXPECT_EQ(after.inode, before[i].inode);
      EXPECT_EQ(after.owner, before[i].owner);
      EXPECT_EQ(after.mode, before[i].mode);
    } else {
      EXPECT_EQ(after, before[i]);
    }
  }
  EXPECT_EQ(FilesIn(tree.Path("mine")),
            (std::vector<std::string>{"open.txt", "read-only.txt", "root's.txt"}));
  EXPECT_EQ(FilesIn(tree.Path("root's")), std::vector<std::string>{"mine.txt"});
}

// The save reads a snapshot on its own thread while the store is appended to and cleared on this
// one, as the pane does when a new listing starts: the file holds the snapshot's lines alone.
TEST(DocumentSaveTest, ASnapshotSavesWhileTheStoreGoesOn) {
  const TTempTree tree;
  TLineStore store;
  std::string expected;
  for (int i = 0; i < 200'000; ++i) {
    const std::string line = "line " + std::to_string(i);
    store.Append(line, {clRed, i % 3 == 0});
    expected += line + "\n";
  }
  const TLineSnapshot snapshot = store.Snapshot(0, store.Count());
  TSaveControl control;
  TSaveResult result;
  std::thread saver([&] {
    result = SaveLines(snapshot, {tree.Path("saved.txt"), TDocumentFormat::kText, ""}, control);
  });
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100'000; ++i) store.Append("other " + std::to_string(i), {clBlue, false});
    store.Clear();
  }
  saver.join();
  ASSERT_EQ(result.end, TSaveResult::TEnd::kSaved) << result.error;
  EXPECT_EQ(ReadAll(tree.Path("saved.txt")), expected);
}

}  // namespace
}  // namespace kestrova::testing
