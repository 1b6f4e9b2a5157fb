// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The read-ahead's queue on its own: each request is answered as the plain system calls answer it,
// requests are taken by priority, and going away leaves a worker stuck in the kernel behind rather
// than wait for it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folderRecords.h"
#include "processState.h"
#include "readQueue.h"
#include "tempTree.h"
#include "testFs.h"
#include "withTestFs.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;
using posix::TFolderAnswer;
using posix::TFolderOp;
using posix::TFolderRequest;
using posix::TPriority;
using posix::TReadQueue;

std::shared_ptr<const TUniqueFd> OpenFolder(const std::string& path) {
  return std::make_shared<const TUniqueFd>(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The names and types of the records, in order, "." and ".." aside.
using TEntries = std::vector<std::pair<std::string, int>>;

TEntries EntriesOf(const char* records, std::size_t size) {
  TEntries entries;
  for (std::size_t at = 0; at < size;) {
    const posix::TRecord record = posix::ReadRecord(records + at);
    if (!posix::IsSelfOrParent(record.name)) entries.emplace_back(record.name, record.type);
    at += record.length;
  }
  return entries;
}

std::string PlainRead(const std::string& path) {
  const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  posix::TRecordArena arena;
  arena.AppendFolder(fd.Get());
  return std::string(arena.Data(), arena.Size());
}

posix::TFolderStamp PlainStamp(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return posix::StampOf(status);
}

TFolderRequest Request(TFolderOp op, std::uint64_t tag, std::shared_ptr<const TUniqueFd> base,
                       std::string name) {
  TFolderRequest request;
  request.op = op;
  request.tag = tag;
  request.base = std::move(base);
  request.name = std::move(name);
  return request;
}

// The answers in the order they come, waiting for them one at a time.
std::vector<TFolderAnswer> Answers(TReadQueue& queue) {
  std::vector<TFolderAnswer> answers;
  while (queue.Outstanding() > 0) {
    queue.TakeAnswers(std::nullopt, 1,
                      [&](TFolderAnswer answer) { answers.push_back(std::move(answer)); });
  }
  return answers;
}

TEST(ReadQueueTest, AnswersAsThePlainCallsDo) {
  TTempTree tree;
  tree.Folder("dir");
  for (int i = 0; i < 50; ++i) tree.File("dir/file-" + std::to_string(i));
  tree.Folder("dir/sub");
  tree.File("file");
  tree.Link("dir", "todir");
  const auto root = OpenFolder(tree.Root());
  struct TCase {
    TFolderOp op;
    const char* name;
    int error;
  };
  const std::vector<TCase> cases = {
      {TFolderOp::kRead, "dir", 0},          {TFolderOp::kRead, "file", ENOTDIR},
      {TFolderOp::kRead, "missing", ENOENT}, {TFolderOp::kCheck, "dir", 0},
      {TFolderOp::kCheck, "todir", 0},       {TFolderOp::kCheck, "missing", ENOENT},
  };
  TReadQueue queue(3);
  for (std::uint64_t tag = 0; tag < cases.size(); ++tag) {
    ASSERT_TRUE(queue.Submit(Request(cases[tag].op, tag, root, cases[tag].name)));
  }
  // The types of a folder's records, taken away and filled in again.
  std::string untyped = PlainRead(tree.Path("dir"));
  for (std::size_t at = 0; at < untyped.size(); at += posix::ReadRecord(&untyped[at]).length) {
    untyped[at + offsetof(dirent64, d_type)] = DT_UNKNOWN;
  }
  TFolderRequest types = Request(TFolderOp::kTypes, cases.size(), OpenFolder(tree.Path("dir")), {});
  types.records = std::make_unique<char[]>(untyped.size());
  std::copy(untyped.begin(), untyped.end(), types.records.get());
  types.size = untyped.size();
  ASSERT_TRUE(queue.Submit(std::move(types)));

  std::map<std::uint64_t, TFolderAnswer> answers;
  for (TFolderAnswer& answer : Answers(queue)) answers.emplace(answer.tag, std::move(answer));

  ASSERT_EQ(answers.size(), cases.size() + 1);
  for (std::uint64_t tag = 0; tag < cases.size(); ++tag) {
    SCOPED_TRACE(cases[tag].name);
    const TFolderAnswer& answer = answers.at(tag);
    EXPECT_EQ(answer.op, cases[tag].op);
    EXPECT_EQ(answer.error, cases[tag].error);
    if (answer.error != 0) continue;
    EXPECT_EQ(answer.stamp, PlainStamp(tree.Path(cases[tag].name)));
  }
  const TFolderAnswer& read = answers.at(0);
  const std::string plain = PlainRead(tree.Path("dir"));
  EXPECT_EQ(EntriesOf(read.records.get(), read.size), EntriesOf(plain.data(), plain.size()));
  EXPECT_EQ(read.end.error, 0);
  EXPECT_FALSE(read.end.cut);
  ASSERT_TRUE(read.fd);
  EXPECT_EQ(posix::StampOf(read.fd.Get()), read.stamp);
  const TFolderAnswer& typed = answers.at(cases.size());
  EXPECT_EQ(EntriesOf(typed.records.get(), typed.size), EntriesOf(plain.data(), plain.size()));
  EXPECT_EQ(EntriesOf(typed.records.get(), typed.size).size(), 51u);
}

using ReadQueueFuseTest = TWithTestFs<>;

// The one worker is held by a folder that does not answer; once it is free, it takes the requests
// made meanwhile by their priority, and in the order they came within one.
TEST_F(ReadQueueFuseTest, RequestsAreTakenByPriorityThenInTheOrderTheyCame) {
  TTempTree tree;
  tree.Folder("hung");
  tree.Folder("other");
  const TTestFs fs(tree.Root(), TTestFsOptions().Hang("hung"));
  const auto root = OpenFolder(fs.MountPoint());
  TReadQueue queue(1);
  ASSERT_TRUE(queue.Submit(Request(TFolderOp::kRead, 0, root, "hung")));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::pair<std::uint64_t, TPriority>> requests = {
      {1, TPriority::kLater}, {2, TPriority::kSoon}, {3, TPriority::kLater},
      {4, TPriority::kSoon},  {5, TPriority::kNow},
  };
  for (const auto& [tag, priority] : requests) {
    ASSERT_TRUE(queue.Submit(Request(TFolderOp::kCheck, tag, root, "other"), priority));
  }
  EXPECT_FALSE(queue.HasAnswers());

  fs.Release();
  std::vector<std::uint64_t> order;
  for (const TFolderAnswer& answer : Answers(queue)) order.push_back(answer.tag);

  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 5, 2, 4, 1, 3}));
}

// A worker stuck reading a folder that never answers is not waited for when the queue goes; it
// ends by itself once the folder answers, touching nothing but what it co-owns.
TEST_F(ReadQueueFuseTest, GoingAwayLeavesAWorkerStuckInTheKernelBehind) {
  TTempTree tree;
  tree.Folder("hung");
  tree.Folder("fine");
  const TTestFs fs(tree.Root(), TTestFsOptions().Hang("hung"));
  const int threads = Threads();
  std::optional<TReadQueue> queue(std::in_place, 2);
  ASSERT_TRUE(queue->Submit(Request(TFolderOp::kRead, 0, OpenFolder(fs.MountPoint()), "hung")));
  ASSERT_TRUE(queue->Submit(Request(TFolderOp::kRead, 1, OpenFolder(fs.MountPoint()), "fine")));
  std::vector<std::uint64_t> answered;
  queue->TakeAnswers(1, 0, [&](TFolderAnswer answer) { answered.push_back(answer.tag); });
  EXPECT_EQ(answered, std::vector<std::uint64_t>{1});
  std::this_thread::sleep_for(200ms);

  const auto started = std::chrono::steady_clock::now();
  queue.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(Threads(), threads + 1);

  fs.Release();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (Threads() > threads && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(Threads(), threads);
}

}  // namespace
}  // namespace kestrova::testing
