// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Reading folders ahead on worker threads: the listing stays what the walk alone writes, on a disk
// and on a share, with entry types or without; the workers keep to the descriptor budget, a folder
// changed after it was read ahead is listed as it is when the walk gets there, a failing line stops
// every worker and closes every descriptor.
#include <dirent.h>
#include <sys/stat.h>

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

#include "diskWaits.h"
#include "hostileTree.h"
#include "outputDirTree.h"
#include "posixDirSource.h"
#include "processState.h"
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

// When the walk reaches the chosen folder's first folder, every folder of the chosen one has been
// read ahead; then two are swapped, one is deleted, one is replaced by a new folder, one gains an
// entry and one loses one, in place, keeping their inodes: only their stamps tell. The walk must
// list each as it is now, exactly as a walk without read-ahead that meets the same changes. On a
// share, where checking a folder keeps the walk waiting, the later folders are checked ahead.
struct TChangesCase {
  const char* name;
  bool share;
};

class ReadAheadChangesTest : public ::testing::TestWithParam<TChangesCase> {};

TEST_P(ReadAheadChangesTest, FolderChangedAfterReadAheadIsListedAsItIsNow) {
  std::string reason;
  if (GetParam().share && !TTestFs::Available(&reason)) GTEST_SKIP() << reason;
  const std::vector<std::string> folders = {"a", "b", "c", "d", "e", "f", "p0", "p1", "p2", "p3"};
  const auto listWithChanges = [&](TReadAheadMode mode) {
    TTempTree tree;
    for (const std::string& name : folders) {
      tree.Folder(name);
      tree.File(name + "/in-" + name);
    }
    tree.File("f/gone");
    LetTheTreeAge();
    std::optional<TTestFs> share;
    if (GetParam().share) {
      share.emplace(tree.Root(), TTestFsOptions().Delay(std::chrono::milliseconds(1)));
    }
    TReadCounter counter;
    TPosixDirOptions options = Mode(mode);
    options.afterReadAhead = counter.Hook();
    bool changed = false;
    TWatchingSink sink([&](std::string_view line) {
      if (changed || !line.starts_with("├文件夹")) return;
      changed = true;
      if (mode == TReadAheadMode::kAlways) {
        EXPECT_TRUE(counter.WaitFor(static_cast<int>(folders.size())));
      }
      const auto check = [](int result) { ASSERT_EQ(result, 0) << std::strerror(errno); };
      // The new d may get the old one's inode number; time must pass for it to differ at all.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      check(std::rename(tree.Path("a").c_str(), tree.Path("swap").c_str()));
      check(std::rename(tree.Path("b").c_str(), tree.Path("a").c_str()));
      check(std::rename(tree.Path("swap").c_str(), tree.Path("b").c_str()));
      check(std::remove(tree.Path("c/in-c").c_str()));
      check(::rmdir(tree.Path("c").c_str()));
      check(std::remove(tree.Path("d/in-d").c_str()));
      check(::rmdir(tree.Path("d").c_str()));
      tree.Folder("d");
      tree.File("d/new");
      tree.File("e/added");
      check(std::remove(tree.Path("f/gone").c_str()));
    });
    TPosixDirSource source(std::move(options));
    TStatusRecorder status;
    RunOutputCommand(share ? share->MountPoint() : tree.Root(), sink, status, source);
    std::vector<TRecordedLine> lines = sink.Lines();
    lines.erase(lines.begin());  // the heading names the temporary folder
    return lines;
  };
  const auto alone = listWithChanges(TReadAheadMode::kNever);
  const auto ahead = listWithChanges(TReadAheadMode::kAlways);
  EXPECT_EQ(ahead, alone);
  // Whichever folder came first was entered after the changes, as were the others.
  std::vector<std::string> texts;
  for (const auto& line : alone) texts.push_back(line.text);
  const auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has("│  ├(1)in-b") && has("│  ├(1)in-a") && has("│  ├(1)new"));
  EXPECT_FALSE(has("│  ├(1)in-c") || has("│  ├(1)in-d"));
  const auto outline = Outline(ahead);
  EXPECT_NE(std::find(outline.begin(), outline.end(), "e/added"), outline.end());
  EXPECT_EQ(std::find(outline.begin(), outline.end(), "f/gone"), outline.end());
}

INSTANTIATE_TEST_SUITE_P(Where, ReadAheadChangesTest,
                         ::testing::Values(TChangesCase{"Disk", false},
                                           TChangesCase{"Share", true}),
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

// When reading ahead pays: from the first read that waited; no longer once the reads of late have
// been quick; and again after that only when waits come back, not for one alone.
TEST(AheadRuleTest, StartsAtTheFirstWaitAndGivesWayWhenReadsAreQuick) {
  posix::TAheadRule rule;
  for (int i = 0; i < 20; ++i) rule.Note(false);
  EXPECT_FALSE(rule.ShouldStart());
  rule.Note(true);
  ASSERT_TRUE(rule.ShouldStart());
  rule.Started();
  for (int i = 0; i < 15; ++i) rule.Note(false);
  EXPECT_FALSE(rule.Idle()) << "after too few reads to tell";
  rule.Note(false);
  ASSERT_TRUE(rule.Idle());
  rule.GaveWay();
  rule.Note(true);
  EXPECT_FALSE(rule.ShouldStart()) << "one wait alone after giving way";
  rule.Note(true);
  rule.Note(true);
  EXPECT_TRUE(rule.ShouldStart());
}

}  // namespace
}  // namespace kestrova::testing
