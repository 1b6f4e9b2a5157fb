// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Reading folders ahead on worker threads: the listing stays what the walk alone writes, on a disk
// and on a share, with entry types or without; the workers keep to the descriptor budget, a folder
// whose name led elsewhere when it was read ahead is read again, the read-ahead reads in the walk's
// order, and a failing line stops every worker and closes every descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "hostileTree.h"
#include "outputDirTree.h"
#include "posixDirSource.h"
#include "processState.h"
#include "readAhead.h"
#include "readQueue.h"
#include "recordedLines.h"
#include "statusRecorder.h"
#include "tempTree.h"
#include "testFs.h"

namespace kestrova::testing {
namespace {

// Counts the folders read ahead, and lets a test wait for a number of them.
class TReadCounter {
 public:
  std::function<void()> Hook() {
    return [this] {
      const std::lock_guard lock(mutex_);
      ++read_;
      changed_.notify_all();
    };
  }
  bool WaitFor(int folders) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return read_ >= folders; });
  }
  int Read() {
    const std::lock_guard lock(mutex_);
    return read_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int read_ = 0;
};

// A recording sink that runs a check before every line it takes.
class TWatchingSink final : public TOutputSink {
 public:
  explicit TWatchingSink(std::function<void(std::string_view)> watch,
                         std::size_t capacity = std::numeric_limits<std::size_t>::max())
      : watch_(std::move(watch)), lines_(capacity) {}
  void Clear() override { lines_.Clear(); }
  void SetBold(bool bold) override { lines_.SetBold(bold); }
  void SetColor(TColor color) override { lines_.SetColor(color); }
  void AddLine(std::string_view text) override {
    watch_(text);
    lines_.AddLine(text);
  }
  const std::vector<TRecordedLine>& Lines() const { return lines_.Lines(); }

 private:
  std::function<void(std::string_view)> watch_;
  TRecordingSink lines_;
};

std::vector<TRecordedLine> List(const std::string& path, TPosixDirOptions options) {
  TPosixDirSource source(std::move(options));
  TRecordingSink sink;
  TStatusRecorder status;
  RunOutputCommand(path, sink, status, source);
  return sink.Lines();
}

TPosixDirOptions Mode(TReadAheadMode mode, std::size_t maxOpen = 0) {
  TPosixDirOptions options;
  options.readAhead = mode;
  options.maxOpenFolders = maxOpen;
  return options;
}

// Four levels of four folders, each with files, a hidden folder, a link and a locked folder.
void MakeBushyTree(const TTempTree& tree, const std::string& at = "", int depth = 0) {
  tree.File(at + "f1");
  tree.Folder(at + ".hidden");
  tree.File(at + ".hidden/x");
  tree.Link("f1", at + "link");
  if (depth == 4) return;
  for (const char* name : {"a", "b", "c", "d"}) {
    tree.Folder(at + name);
    MakeBushyTree(tree, at + name + "/", depth + 1);
  }
  tree.File(at + "f2");
}

class ReadAheadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TTempTree;
    MakeBushyTree(*tree_);
    LetTheTreeAge();
  }
  static void TearDownTestSuite() { delete tree_; }
  static TTempTree* tree_;
};
TTempTree* ReadAheadTest::tree_ = nullptr;

TEST_F(ReadAheadTest, ListsExactlyWhatTheWalkAloneLists) {
  const auto alone = List(tree_->Root(), Mode(TReadAheadMode::kNever));
  ASSERT_GT(alone.size(), 1000u);
  // A first run, so that whatever the runtime starts along with the first thread is there already.
  EXPECT_EQ(List(tree_->Root(), Mode(TReadAheadMode::kAlways)), alone);
  const int descriptors = OpenDescriptors();
  const int threads = Threads();
  // Again and again, so that the workers meet the walk at ever different points.
  for (const std::size_t maxOpen : {0, 4, 7, 64}) {
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE("budget " + std::to_string(maxOpen) + ", run " + std::to_string(run));
      EXPECT_EQ(List(tree_->Root(), Mode(TReadAheadMode::kAlways, maxOpen)), alone);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(Threads(), threads);
    }
  }
  EXPECT_EQ(List(tree_->Root(), Mode(TReadAheadMode::kAdaptive)), alone);
  TReadCounter counter;
  TPosixDirOptions counted = Mode(TReadAheadMode::kAlways);
  counted.afterReadAhead = counter.Hook();
  EXPECT_EQ(List(tree_->Root(), counted), alone);
  EXPECT_GT(counter.Read(), 100) << "the read-ahead read next to nothing";
}

TEST_F(ReadAheadTest, KeepsWithinTheDescriptorBudget) {
  constexpr std::size_t kBudget = 6;
  const int before = OpenDescriptors();
  int most = 0;
  TWatchingSink sink([&](std::string_view) { most = std::max(most, OpenDescriptors() - before); });
  TPosixDirSource source(Mode(TReadAheadMode::kAlways, kBudget));
  TStatusRecorder status;
  RunOutputCommand(tree_->Root(), sink, status, source);
  // One more than the budget while a folder is opened before a shallower one is let go, and one
  // for reading /proc/self/fd.
  EXPECT_LE(most, static_cast<int>(kBudget) + 2);
  EXPECT_GT(most, 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ReadAheadTest, FailingLineStopsEveryWorkerAndClosesEverything) {
  const std::size_t total = List(tree_->Root(), Mode(TReadAheadMode::kAlways)).size();
  const int descriptors = OpenDescriptors();
  const int threads = Threads();
  for (std::size_t capacity :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{300}, total / 2, total - 1}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    int mostThreads = 0;
    TWatchingSink sink([&](std::string_view) { mostThreads = std::max(mostThreads, Threads()); },
                       capacity);
    TPosixDirSource source(Mode(TReadAheadMode::kAlways));
    TStatusRecorder status;
    EXPECT_THROW(RunOutputCommand(tree_->Root(), sink, status, source), ELineInsertionError);
    EXPECT_EQ(sink.Lines().size(), capacity);
    EXPECT_EQ(Threads(), threads);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (capacity > 2) {
      EXPECT_GT(mostThreads, threads) << "the read-ahead never ran";
    }
  }
}

// A folder read ahead is taken only when its name led to the folder its parent's entry named. Just
// after the chosen folder has been read, two of its folders swap names, so that the read-ahead
// finds each name leading to the other's folder; then, before the walk enters the first, they swap
// back. The walk must list each as it is then, exactly as a walk without read-ahead that meets the
// same changes, never the folder the read-ahead found.
struct TSwapCase {
  const char* name;
  bool share;
};

class ReadAheadSwapTest : public ::testing::TestWithParam<TSwapCase> {};

TEST_P(ReadAheadSwapTest, FolderWhoseNameLedElsewhereIsReadAgain) {
  std::string reason;
  if (GetParam().share && !TTestFs::Available(&reason)) GTEST_SKIP() << reason;
  const auto listWithSwaps = [&](TReadAheadMode mode) {
    TTempTree tree;
    for (const char* name : {"a", "b"}) {
      tree.Folder(name);
      tree.File(std::string(name) + "/in-" + name);
    }
    LetTheTreeAge();
    std::optional<TTestFs> share;
    if (GetParam().share) {
      share.emplace(tree.Root(), TTestFsOptions().Delay(std::chrono::milliseconds(1)));
    }
    const auto swap = [&] {
      const auto check = [](int result) { ASSERT_EQ(result, 0) << std::strerror(errno); };
      check(std::rename(tree.Path("a").c_str(), tree.Path("swap").c_str()));
      check(std::rename(tree.Path("b").c_str(), tree.Path("a").c_str()));
      check(std::rename(tree.Path("swap").c_str(), tree.Path("b").c_str()));
    };
    TReadCounter counter;
    TPosixDirOptions options = Mode(mode);
    options.afterReadAhead = counter.Hook();
    bool rootRead = false;
    // The first wait the walk ends is its reading of the chosen folder.
    options.afterWait = [&] {
      if (!std::exchange(rootRead, true)) swap();
    };
    bool swappedBack = false;
    TWatchingSink sink([&](std::string_view line) {
      if (swappedBack || !line.starts_with("├文件夹")) return;
      swappedBack = true;
      if (mode != TReadAheadMode::kNever) {
        EXPECT_TRUE(counter.WaitFor(2));
      }
      swap();
    });
    TPosixDirSource source(std::move(options));
    TStatusRecorder status;
    RunOutputCommand(share ? share->MountPoint() : tree.Root(), sink, status, source);
    EXPECT_TRUE(swappedBack);
    return Outline(sink.Lines());  // the heading, which names the temporary folder, aside
  };
  const auto alone = listWithSwaps(TReadAheadMode::kNever);
  EXPECT_EQ(listWithSwaps(TReadAheadMode::kAlways), alone);
  EXPECT_NE(std::find(alone.begin(), alone.end(), "a/in-a"), alone.end());
  EXPECT_NE(std::find(alone.begin(), alone.end(), "b/in-b"), alone.end());
}

INSTANTIATE_TEST_SUITE_P(Where, ReadAheadSwapTest,
                         ::testing::Values(TSwapCase{"Disk", false}, TSwapCase{"Share", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Carries out every request at once, when it is made, and notes the order they came in.
class TInstantRequests final : public posix::TFolderRequests {
 public:
  explicit TInstantRequests(std::vector<std::string>& log) : log_(log) {}

  bool Submit(posix::TFolderRequest request) override {
    char base[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(request.base->Get());
    const ssize_t length = ::readlink(link.c_str(), base, sizeof base);
    log_.push_back(std::string(base, static_cast<std::size_t>(std::max<ssize_t>(length, 0))) + "/" +
                   request.name);
    answers_.push_back(posix::ReadFolder(request, scratch_));
    return true;
  }
  std::optional<posix::TFolderRequest> Withdraw(std::uint64_t) override { return std::nullopt; }
  void AllowWorkers(std::size_t) override {}
  void TakeAnswers(std::optional<std::uint64_t>, std::size_t,
                   const std::function<void(posix::TFolderAnswer)>& take) override {
    std::vector<posix::TFolderAnswer> answers = std::exchange(answers_, {});
    for (posix::TFolderAnswer& answer : answers) take(std::move(answer));
  }
  std::size_t Outstanding() const override { return answers_.size(); }
  bool HasAnswers() const override { return !answers_.empty(); }

 private:
  std::vector<std::string>& log_;
  std::vector<posix::TFolderAnswer> answers_;
  posix::TRecordBuffer scratch_;
};

// Goes through the folders of `records` as the walk does, taking each from the read-ahead where it
// has it and reading it otherwise; notes every folder entered, in order. `depth`: how far below
// the chosen folder the folder of `records` is.
void WalkFolders(posix::TReadAhead& ahead, const TWalkScope& scope, const char* records,
                 std::size_t size, const std::string& path, std::size_t depth,
                 std::vector<std::string>& entered) {
  for (std::size_t at = 0; at < size;) {
    const posix::TRecord record = posix::ReadRecord(records + at);
    at += record.length;
    if (record.type != DT_DIR || !scope.Enters(record.name, depth + 1)) continue;
    const std::string folder = path + "/" + record.name;
    entered.push_back(folder);
    if (std::optional<posix::TAheadRead> read = ahead.Take(at - record.length, at)) {
      ahead.Keep();
      WalkFolders(ahead, scope, read->records.get(), read->size, folder, depth + 1, entered);
    } else {
      auto fd = std::make_shared<const TUniqueFd>(
          ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      posix::TRecordBuffer buffer;
      buffer.Append(fd->Get());
      const auto own = buffer.Copy();
      ahead.PushFolder(own.get(), buffer.Size(), fd, *posix::IdentityOf(fd->Get()));
      WalkFolders(ahead, scope, own.get(), buffer.Size(), folder, depth + 1, entered);
    }
    ahead.PopFolder();
  }
}

struct TOrderCase {
  const char* name;
  std::vector<std::string> excluded;
  std::size_t maxDepth;
  std::size_t entered;
};

class ReadAheadOrderTest : public ReadAheadTest,
                           public ::testing::WithParamInterface<TOrderCase> {};

// With one read at a time, the read-ahead reads the folders in the very order the walk enters
// them: the deepest folder the walk is in first, and within a folder, the folders below those
// already read before its next own one. It reads no folder the walk does not enter: none left out,
// none beyond the depth the walk goes to.
TEST_P(ReadAheadOrderTest, ReadsTheFoldersTheWalkEntersInItsOrder) {
  TWalkScope scope;
  for (const std::string& glob : GetParam().excluded) scope.Exclude(glob);
  if (GetParam().maxDepth != 0) scope.LimitDepth(GetParam().maxDepth);
  std::vector<std::string> log;
  posix::TWaitHooks waits;
  posix::TReadAhead ahead({.descriptors = 64,
                           .folders = 4096,
                           .bytes = 16 << 20,
                           .folderBytes = 1 << 20,
                           .reads = 1,
                           .firstReads = 1,
                           .waiting = 0,
                           .adaptive = false},
                          scope, std::make_unique<TInstantRequests>(log), waits);
  auto root = std::make_shared<const TUniqueFd>(
      ::open(tree_->Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  posix::TRecordBuffer buffer;
  buffer.Append(root->Get());
  const auto records = buffer.Copy();
  ahead.PushFolder(records.get(), buffer.Size(), root, *posix::IdentityOf(root->Get()));
  std::vector<std::string> entered;
  WalkFolders(ahead, scope, records.get(), buffer.Size(), tree_->Root(), 0, entered);
  ahead.PopFolder();

  ASSERT_EQ(entered.size(), GetParam().entered);
  EXPECT_EQ(log, entered);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ReadAheadOrderTest,
    ::testing::Values(TOrderCase{"Whole", {}, 0, 340},              // 4 + 16 + 64 + 256
                      TOrderCase{"TwoLevels", {}, 2, 4},            // those at the second stand
                      TOrderCase{"ThreeLevels", {}, 3, 20},         // 4 + 16
                      TOrderCase{"Excluded", {"b", "[cd]"}, 0, 4},  // a, a/a, a/a/a, a/a/a/a
                      TOrderCase{"ExcludedAndLimited", {"a"}, 3, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// On a share slow enough to keep the walk waiting, with entry types or without, the read-ahead
// reads the folders below and the walk lists the hostile tree exactly as it lists the source.
struct TShareCase {
  const char* name;
  bool noTypes;
};

class ReadAheadShareTest : public ::testing::TestWithParam<TShareCase> {};

TEST_P(ReadAheadShareTest, ListsTheShareAsTheWalkAloneListsTheSource) {
  std::string reason;
  if (!TTestFs::Available(&reason)) GTEST_SKIP() << reason;
  TTempTree tree;
  BuildHostileTree(tree, "hostile");
  for (int i = 0; i < 30; ++i) tree.Folder("hostile/wide-" + std::to_string(i));
  LetTheTreeAge();
  TTestFsOptions fsOptions = TTestFsOptions().Delay(std::chrono::microseconds(200));
  if (GetParam().noTypes) fsOptions.NoTypes();
  const TTestFs share(tree.Path("hostile"), fsOptions);
  const auto source = List(tree.Path("hostile"), Mode(TReadAheadMode::kNever));

  for (const TReadAheadMode mode : {TReadAheadMode::kAlways, TReadAheadMode::kAdaptive}) {
    TReadCounter counter;
    TPosixDirOptions options = Mode(mode);
    options.afterReadAhead = counter.Hook();
    const auto mounted = List(share.MountPoint(), options);
    EXPECT_EQ(std::vector(mounted.begin() + 1, mounted.end()),
              std::vector(source.begin() + 1, source.end()));
    EXPECT_GT(counter.Read(), 30) << "the read-ahead read next to nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ReadAheadShareTest,
                         ::testing::Values(TShareCase{"Typed", false}, TShareCase{"Untyped", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::testing
