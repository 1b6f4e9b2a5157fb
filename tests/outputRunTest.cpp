// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The Output command on a thread of its own and the hand-off of its lines: what is replayed is the
// run itself, line for line; a stop or a full sink ends the run's thread with every folder closed;
// a run stuck in the kernel is left behind, and touches nothing when it comes back.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gate.h"
#include "hostileTree.h"
#include "lineHandOff.h"
#include "outputRun.h"
#include "posixDirSource.h"
#include "processState.h"
#include "recordedLines.h"
#include "scriptedDirSource.h"
#include "statusRecorder.h"
#include "tempTree.h"
#include "testFs.h"
#include "withTestFs.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

struct TRecorded {
  std::vector<TRecordedLine> lines;
  std::vector<std::string> statuses;
  friend bool operator==(const TRecorded&, const TRecorded&) = default;
};

TRecorded ListDirectly(const std::string& path) {
  TRecordingSink sink;
  TStatusRecorder status;
  RunOutputCommand(path, sink, status);
  return {sink.Lines(), status.texts};
}

// Replays in short turns, as the window does, until the run has finished or `done` holds.
template <typename TFrom, typename TDone>
TLineHandOff::TReplayed ReplayUntil(TFrom& from, TRecordingSink& sink, TStatusRecorder& status,
                                    TDone done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  TLineHandOff::TReplayed replayed;
  while (!replayed.finished && !done() && std::chrono::steady_clock::now() < deadline) {
    replayed = from.Replay(sink, status, 2ms);
    if (!replayed.more) std::this_thread::sleep_for(1ms);
  }
  return replayed;
}

template <typename TCondition>
bool Eventually(TCondition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(OutputRunTest, ReplayedRunIsTheWalkLineForLine) {
  TTempTree tree;
  BuildHostileTree(tree, "hostile");
  const std::string path = tree.Path("hostile");
  const TRecorded expected = ListDirectly(path);

  TOutputRun run(path);
  TRecordingSink sink;
  TStatusRecorder status;
  const auto replayed = ReplayUntil(run, sink, status, [] { return false; });

  ASSERT_TRUE(replayed.finished);
  EXPECT_FALSE(replayed.error);
  EXPECT_EQ((TRecorded{sink.Lines(), status.texts}), expected);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"正在输出...", "输出完成！"}));
  // Every folder entered has its closing line; every file line its number in brackets.
  std::uint64_t closings = 0, files = 0;
  for (const TRecordedLine& line : sink.Lines()) {
    closings += line.text.ends_with("└█") ? 1 : 0;
    const std::size_t name = NameStart(line.text);
    files += name > 0 && line.text[name - 1] == ')' ? 1 : 0;
  }
  EXPECT_GT(closings, 300u);
  EXPECT_EQ(run.FoldersEntered(), closings);
  EXPECT_EQ(run.FilesListed(), files);
  EXPECT_TRUE(Eventually([&] { return run.Ended(); }));
}

// Batches cut anywhere, a clear and the status texts in their places among the lines, a reader far
// behind: the lines and attributes come out as they went in.
class HandOffLimitsTest : public ::testing::TestWithParam<TLineHandOff::TLimits> {};

TEST_P(HandOffLimitsTest, WhatIsReplayedIsWhatWasWritten) {
  TTempTree tree;
  BuildHostileTree(tree, "hostile");
  const std::string path = tree.Path("hostile");
  const TRecorded expected = ListDirectly(path);

  TLineHandOff handOff(GetParam());
  std::thread writer([&] {
    TPosixDirSource source;
    RunOutputCommand(path, handOff, handOff, source);
    handOff.Finish(std::nullopt);
  });
  TRecordingSink sink;
  TStatusRecorder status;
  const auto replayed = ReplayUntil(handOff, sink, status, [] { return false; });
  writer.join();

  ASSERT_TRUE(replayed.finished);
  EXPECT_EQ((TRecorded{sink.Lines(), status.texts}), expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, HandOffLimitsTest,
                         ::testing::Values(TLineHandOff::TLimits{}, TLineHandOff::TLimits{1, 1, 1},
                                           TLineHandOff::TLimits{3, 64, 2}));

// Checks that lines numbered from 0 come in order, each once.
class TNumberedSink final : public TOutputSink {
 public:
  void Clear() override {}
  void SetBold(bool) override {}
  void SetColor(TColor) override {}
  void AddLine(std::string_view text) override {
    if (!wrong_ && text == std::to_string(next_)) {
      ++next_;
    } else if (!wrong_) {
      wrong_ = "line " + std::to_string(next_) + " came as " + std::string(text);
    }
  }
  std::size_t Next() const { return next_; }
  const std::optional<std::string>& Wrong() const { return wrong_; }

 private:
  std::size_t next_ = 0;
  std::optional<std::string> wrong_;
};

// Numbered lines written as fast as they come on one thread and replayed on another, in turns of
// every length down to none at all, through chunks of every size: each arrives once and in order,
// wherever the reader catches up with the writer, and wherever a turn ends.
TEST(LineHandOffTest, EveryLineArrivesOnceAndInOrder) {
  constexpr std::size_t kLines = 10'000;
  const TLineHandOff::TLimits limits[] = {{2, 64, 2}, {3, 64, 3}, {7, 128, 3}, {192, 4096, 4}, {}};
  const std::chrono::nanoseconds budgets[] = {0ns, 1us, 1ms};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TLineHandOff handOff(limits[round % std::size(limits)]);
    std::thread writer([&] {
      try {
        for (std::size_t line = 0; line < kLines; ++line) handOff.AddLine(std::to_string(line));
        handOff.Finish(std::nullopt);
      } catch (const ERunStopped&) {
        // The reader saw a line go wrong and stopped.
      }
    });
    TNumberedSink sink;
    TStatusRecorder status;
    TLineHandOff::TReplayed replayed;
    for (std::size_t turn = 0; !replayed.finished && !sink.Wrong(); ++turn) {
      replayed = handOff.Replay(sink, status, budgets[turn % std::size(budgets)]);
    }
    if (!replayed.finished) handOff.Stop();
    writer.join();
    ASSERT_FALSE(sink.Wrong()) << *sink.Wrong();
    ASSERT_EQ(sink.Next(), kLines);
  }
}

// A writer waiting for room is woken by the stop and ends at its next line; what was queued is
// never replayed.
TEST(LineHandOffTest, StopEndsAWriterWaitingForRoom) {
  TLineHandOff handOff({1, 1, 1});
  std::atomic<int> written = 0;
  std::atomic<bool> stopped = false;
  std::thread writer([&] {
    try {
      for (;;) {
        handOff.AddLine("line");
        ++written;
      }
    } catch (const ERunStopped&) {
      stopped = true;
    }
  });
  ASSERT_TRUE(Eventually([&] { return written.load() >= 1; }));
  handOff.Stop();
  writer.join();

  EXPECT_TRUE(stopped);
  TRecordingSink sink;
  TStatusRecorder status;
  const auto replayed = handOff.Replay(sink, status, 10ms);
  EXPECT_EQ(replayed.lines, 0u);
  EXPECT_TRUE(sink.Lines().empty());
}

// The pane is full: the exception reaches the reader, and the run's thread stops writing, ends and
// closes every folder it held open, deep in the tree as it was.
TEST(OutputRunTest, FailingSinkEndsTheRunWithEveryFolderClosed) {
  TTempTree tree;
  BuildHostileTree(tree, "hostile");
  TOutputRun run(tree.Path("hostile"));
  TRecordingSink sink(40);
  TStatusRecorder status;

  EXPECT_THROW(ReplayUntil(run, sink, status, [] { return false; }), ELineInsertionError);

  EXPECT_EQ(sink.Lines().size(), 40u);
  ASSERT_TRUE(Eventually([&] { return run.Ended(); }));
  EXPECT_EQ(OpenBelow(tree.Root()), 0);
  const auto after = run.Replay(sink, status, 10ms);
  EXPECT_EQ(after.lines, 0u);
  EXPECT_FALSE(after.finished);
}

// What ends the walk with an error (no descriptor left, say) reaches the reader as the run's end.
TEST(OutputRunTest, ErrorOfTheWalkEndsTheRun) {
  class TFailingSource final : public TDirSource {
   public:
    std::unique_ptr<TDirBranch> Open(std::string_view, const TWalkScope&) override {
      throw EOutOfDescriptors(EMFILE);
    }
  };
  TOutputRun run("/anywhere", [] { return std::make_unique<TFailingSource>(); });
  TRecordingSink sink;
  TStatusRecorder status;

  const auto replayed = ReplayUntil(run, sink, status, [] { return false; });

  ASSERT_TRUE(replayed.finished);
  ASSERT_TRUE(replayed.error);
  EXPECT_NE(replayed.error->find("no file descriptor left"), std::string::npos) << *replayed.error;
  EXPECT_FALSE(run.OutOfMemory());
  ASSERT_EQ(sink.Lines().size(), 1u);  // the heading, written before the walk failed
  EXPECT_EQ(status.texts, std::vector<std::string>{"正在输出..."});
}

// Memory that runs out on the run's thread ends the run too, and the run says that was why, so
// that the window can say so in words of its own.
TEST(OutputRunTest, RunningOutOfMemoryEndsTheRunAndIsSaid) {
  class TGreedySource final : public TDirSource {
   public:
    std::unique_ptr<TDirBranch> Open(std::string_view, const TWalkScope&) override {
      throw std::bad_alloc();
    }
  };
  TOutputRun run("/anywhere", [] { return std::make_unique<TGreedySource>(); });
  TRecordingSink sink;
  TStatusRecorder status;

  const auto replayed = ReplayUntil(run, sink, status, [] { return false; });

  ASSERT_TRUE(replayed.finished);
  EXPECT_TRUE(replayed.error);
  EXPECT_TRUE(run.OutOfMemory());
  EXPECT_EQ(sink.Lines().size(), 1u);
}

// Entering the folder named "hung" waits at the gate; `gone` opens when the source goes.
class THangingSource final : public TDirSource {
 public:
  THangingSource(std::shared_ptr<TGate> gate, std::shared_ptr<TGate> gone)
      : gate_(std::move(gate)),
        gone_(std::move(gone)),
        scripted_({{"/top", {File("a"), Folder("hung"), File("b")}}, {"/top/hung", {File("c")}}}) {}
  ~THangingSource() override { gone_->Open(); }

  std::unique_ptr<TDirBranch> Open(std::string_view path, const TWalkScope& scope) override {
    auto branch = scripted_.Open(path, scope);
    if (!branch) return nullptr;
    return std::make_unique<TBranch>(std::move(branch), *this);
  }

 private:
  class TBranch final : public TDirBranch {
   public:
    TBranch(std::unique_ptr<TDirBranch> branch, THangingSource& source)
        : branch_(std::move(branch)), source_(source) {}
    bool NextEntry(TDirEntry& entry) override {
      const bool more = branch_->NextEntry(entry);
      last_ = more ? std::string(entry.name) : std::string();
      return more;
    }
    bool EnterFolder() override {
      if (last_ == "hung") source_.gate_->Wait();
      return branch_->EnterFolder();
    }
    void LeaveFolder() override { branch_->LeaveFolder(); }

   private:
    std::unique_ptr<TDirBranch> branch_;
    THangingSource& source_;
    std::string last_;
  };

  std::shared_ptr<TGate> gate_;
  std::shared_ptr<TGate> gone_;
  TScriptedDirSource scripted_;
};

TEST(OutputRunTest, RunStuckInTheKernelIsLeftBehindAndTouchesNothingWhenItComesBack) {
  auto gate = std::make_shared<TGate>();
  auto gone = std::make_shared<TGate>();
  auto run = std::make_unique<TOutputRun>(
      "/top", [gate, gone] { return std::make_unique<THangingSource>(gate, gone); });
  TRecordingSink sink;
  TStatusRecorder status;

  // Every line written before the walk went to wait is there to be shown.
  ReplayUntil(*run, sink, status, [&] { return sink.Lines().size() == 3; });
  ASSERT_EQ(sink.Lines().size(), 3u);
  EXPECT_EQ(sink.Lines()[2].text, "├文件夹1：[hung]");

  // Neither the stop nor the end of the run waits for the stuck thread.
  run->Stop();
  run.reset();

  gate->Open();
  ASSERT_TRUE(gone->WaitOpen());
  EXPECT_EQ(sink.Lines().size(), 3u);
}

// Resident memory of the process, in kilobytes.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Counts the lines it is given and keeps none.
class TCountingSink final : public TOutputSink {
 public:
  void Clear() override {}
  void SetBold(bool) override {}
  void SetColor(TColor) override {}
  void AddLine(std::string_view) override { ++lines; }
  std::uint64_t lines = 0;
};

using OutputRunFuseTest = TWithTestFs<>;

// A folder whose reading never ends, on a slow share: its lines come as its entries do, in memory
// that stays bounded however long it is read, and a stop ends the run, and every worker and
// descriptor with it, within a second.
TEST_F(OutputRunFuseTest, StopEndsARunInsideAFolderThatNeverEnds) {
  TTempTree tree;
  tree.Folder("endless");
  tree.File("endless/real");
  tree.File("file");
  const TTestFs fs(tree.Root(),
                   TTestFsOptions().Endless("endless").Delay(std::chrono::microseconds(100)));
  const int threads = Threads();
  const int descriptors = OpenDescriptors();
  TOutputRun run(fs.MountPoint());
  TCountingSink sink;
  TStatusRecorder status;
  const auto replayFor = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (!run.Replay(sink, status, 2ms).more) std::this_thread::sleep_for(1ms);
    }
  };
  replayFor(500ms);
  const std::uint64_t early = sink.lines;
  [[maybe_unused]] const long before = ResidentKilobytes();
  replayFor(2000ms);
  EXPECT_GT(sink.lines, early + 1000) << "the lines did not come as the entries did";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed memory back for a while, and shadow what is used: only a plain
  // build's memory says what the run holds.
  EXPECT_LT(ResidentKilobytes() - before, 64 * 1024) << "the folder is being held whole";
#endif

  const auto stopped = std::chrono::steady_clock::now();
  run.Stop();
  ASSERT_TRUE(Eventually([&] { return run.Ended(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
  // The run's thread itself ends just after it says so.
  EXPECT_TRUE(Eventually([&] { return Threads() == threads; }));
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace kestrova::testing
