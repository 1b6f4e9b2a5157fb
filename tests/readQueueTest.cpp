// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The read-ahead's queue on its own: each request is answered as the plain system calls answer it,
// requests are taken in the order they came unless taken back, and going away leaves a worker stuck
// in the kernel behind rather than wait for it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <limits>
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
using posix::TFolderRequest;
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

TFolderRequest Request(std::uint64_t tag, std::shared_ptr<const TUniqueFd> base, std::string name,
                       std::size_t most = std::numeric_limits<std::size_t>::max()) {
  TFolderRequest request;
  request.tag = tag;
  request.base = std::move(base);
  request.name = std::move(name);
  request.most = most;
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

// A folder is read as the plain calls read it, with the type of every link's target given, and
// said to be the folder that stat calls it; one that cannot be opened gives the reason; one bigger
// than allowed comes in part, still open where its reading stands.
TEST(ReadQueueTest, AnswersAsThePlainCallsDo) {
  TTempTree tree;
  tree.Folder("dir");
  // Bigger than one getdents64 reads at once.
  for (int i = 0; i < 3000; ++i) tree.File("dir/file-" + std::to_string(i) + "-of-a-long-name");
  tree.Folder("dir/sub");
  tree.Link("..", "dir/up");
  tree.Link("file-0-of-a-long-name", "dir/tofile");
  tree.Link("nowhere", "dir/dangling");
  tree.File("file");
  const auto root = OpenFolder(tree.Root());
  struct TCase {
    const char* name;
    std::size_t most;
    int error;
  };
  const std::vector<TCase> cases = {{"dir", std::numeric_limits<std::size_t>::max(), 0},
                                    {"dir", 1024, 0},
                                    {"file", 1024, ENOTDIR},
                                    {"missing", 1024, ENOENT}};
  TReadQueue queue(3);
  for (std::uint64_t tag = 0; tag < cases.size(); ++tag) {
    ASSERT_TRUE(queue.Submit(Request(tag, root, cases[tag].name, cases[tag].most)));
  }
  std::map<std::uint64_t, TFolderAnswer> answers;
  for (TFolderAnswer& answer : Answers(queue)) answers.emplace(answer.tag, std::move(answer));
  ASSERT_EQ(answers.size(), cases.size());
  for (std::uint64_t tag = 0; tag < cases.size(); ++tag) {
    EXPECT_EQ(answers.at(tag).error, cases[tag].error) << cases[tag].name;
  }

  const TFolderAnswer& whole = answers.at(0);
  struct stat status {};
  ASSERT_EQ(::stat(tree.Path("dir").c_str(), &status), 0);
  EXPECT_EQ(whole.identity.id, (posix::TFolderId{status.st_dev, status.st_ino}));
  EXPECT_FALSE(whole.end.more);
  ASSERT_TRUE(whole.fd) << "it holds a folder to read from it";
  TEntries entries = EntriesOf(whole.records.get(), whole.size);
  EXPECT_EQ(entries.size(), 3004u);
  std::map<std::string, int> types(entries.begin(), entries.end());
  EXPECT_EQ(types.at("sub"), DT_DIR);
  EXPECT_EQ(types.at("up"), posix::kLinkToFolder);
  EXPECT_EQ(types.at("tofile"), posix::kLinkToOther);
  EXPECT_EQ(types.at("dangling"), posix::kLinkToOther);
  EXPECT_EQ(types.at("file-7-of-a-long-name"), DT_REG);

  const TFolderAnswer& part = answers.at(1);
  EXPECT_TRUE(part.end.more);
  ASSERT_TRUE(part.fd);
  posix::TRecordBuffer rest;
  rest.Append(part.fd.Get());
  TEntries both = EntriesOf(part.records.get(), part.size);
  EXPECT_LT(both.size(), entries.size());
  for (const auto& [name, type] : EntriesOf(rest.Data(), rest.Size())) {
    both.emplace_back(name, name == "up" || name == "tofile" || name == "dangling" ? 0 : type);
  }
  std::sort(both.begin(), both.end());
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(both.size(), entries.size()) << "each entry once, in the part or after it";
  for (std::size_t i = 0; i < both.size(); ++i) EXPECT_EQ(both[i].first, entries[i].first);
}

using ReadQueueFuseTest = TWithTestFs<>;

// The one worker is held by a folder that does not answer; once it is free, it takes the requests
// made meanwhile in the order they came, but for one the asker took back.
TEST_F(ReadQueueFuseTest, RequestsAreTakenInTheOrderTheyCameOrTakenBack) {
  TTempTree tree;
  tree.Folder("hung");
  tree.Folder("other");
  const TTestFs fs(tree.Root(), TTestFsOptions().Hang("hung"));
  const auto root = OpenFolder(fs.MountPoint());
  TReadQueue queue(1);
  ASSERT_TRUE(queue.Submit(Request(0, root, "hung")));
  std::this_thread::sleep_for(200ms);
  for (std::uint64_t tag = 1; tag <= 5; ++tag)
    ASSERT_TRUE(queue.Submit(Request(tag, root, "other")));
  EXPECT_FALSE(queue.Withdraw(0)) << "the worker has begun it";
  const auto withdrawn = queue.Withdraw(3);
  ASSERT_TRUE(withdrawn);
  EXPECT_EQ(withdrawn->tag, 3u);
  EXPECT_FALSE(queue.HasAnswers());
  EXPECT_EQ(queue.Outstanding(), 5u);

  fs.Release();
  std::vector<std::uint64_t> order;
  for (const TFolderAnswer& answer : Answers(queue)) order.push_back(answer.tag);

  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 4, 5}));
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
  ASSERT_TRUE(queue->Submit(Request(0, OpenFolder(fs.MountPoint()), "hung")));
  ASSERT_TRUE(queue->Submit(Request(1, OpenFolder(fs.MountPoint()), "fine")));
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
