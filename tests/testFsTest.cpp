// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The FUSE fixture itself: the walk sees the mount as it sees the source, slow or typeless; a
// folder fails part-way or never ends when told to; a hung folder holds its readers, and only
// them, until released; and the fixture ends at once even while a request is hung.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "outputDirTree.h"
#include "posixDirSource.h"
#include "recordedLines.h"
#include "statusRecorder.h"
#include "tempTree.h"
#include "testFs.h"
#include "uniqueFd.h"
#include "withTestFs.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;
using TLines = std::vector<TRecordedLine>;

TLines List(const std::string& path) {
  TRecordingSink sink;
  TStatusRecorder status;
  TPosixDirSource source;
  RunOutputCommand(path, sink, status, source);
  return sink.Lines();
}

// The lines below the heading, which is the path as given and so differs.
TLines Body(const TLines& lines) { return TLines(lines.begin() + 1, lines.end()); }

// Each name in a folder and its type, as a plain getdents64 loop reads them; a failed read is
// recorded under the name "!" with its errno. Stops after `limit` entries.
std::map<std::string, int> ReadFolder(const std::string& path, std::size_t limit = SIZE_MAX) {
  std::map<std::string, int> entries;
  const TUniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return {{"!", errno}};
  std::vector<char> records(64 * 1024);
  while (entries.size() < limit) {
    const ssize_t size = ::getdents64(folder.Get(), records.data(), records.size());
    if (size < 0) entries["!"] = errno;
    if (size <= 0) break;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(records.data() + at);
      at += entry->d_reclen;
      const std::string name = entry->d_name;
      if (name != "." && name != "..") entries[name] = entry->d_type;
    }
  }
  return entries;
}

// Runs `work` on a thread of its own that nobody waits for, so that a test can give up on work
// that stays hung; the work must own everything it touches.
template <typename TResult>
std::future<TResult> OnDetachedThread(std::function<TResult()> work) {
  std::packaged_task<TResult()> task(std::move(work));
  std::future<TResult> result = task.get_future();
  std::thread(std::move(task)).detach();
  return result;
}

using TestFsTest = TWithTestFs<>;

struct TPassThroughCase {
  const char* name;
  TTestFsOptions options;
};

class TestFsPassThroughTest : public TWithTestFs<::testing::TestWithParam<TPassThroughCase>> {};

// Files, folders, links of every kind, hidden names and names that are not UTF-8: the walk writes
// the same lines, numbers and order for the mount as for the source, and entries carry the
// source's types, or none.
TEST_P(TestFsPassThroughTest, WalkListsTheMountAsTheSource) {
  TTempTree tree;
  tree.File("file");
  tree.Folder("sub");
  tree.File("sub/inner");
  tree.Folder("sub/deeper");
  tree.File("sub/deeper/leaf");
  tree.Link("..", "sub/up");
  tree.Link("sub", "tosub");
  tree.Link("file", "tofile");
  tree.Link("nowhere", "dangling");
  tree.Folder(".hidden");
  tree.File(".dotfile");
  tree.File("caf\xe9");
  tree.Folder("\xff\xfe");
  tree.File("\xff\xfe/x\x80y");
  tree.Fifo("fifo");
  const TTestFsOptions& options = GetParam().options;
  const TTestFs fs(tree.Root(), options);

  EXPECT_EQ(Body(List(fs.MountPoint())), Body(List(tree.Root())));

  std::map<std::string, int> expected = ReadFolder(tree.Root());
  for (auto& [name, type] : expected) type = options.noTypes ? DT_UNKNOWN : type;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadFolder(fs.MountPoint()), expected);
  EXPECT_GE(std::chrono::steady_clock::now() - started, options.delay);
}

INSTANTIATE_TEST_SUITE_P(Options, TestFsPassThroughTest,
                         ::testing::Values(TPassThroughCase{"Plain", {}},
                                           TPassThroughCase{"Delayed",
                                                            TTestFsOptions().Delay(10ms)},
                                           TPassThroughCase{"NoTypes", TTestFsOptions().NoTypes()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestFsTest, FailingFolderGivesItsFirstEntriesThenEio) {
  TTempTree tree;
  tree.Folder("many");
  for (int i = 0; i < 10; ++i) tree.File("many/f" + std::to_string(i));
  const TTestFs fs(tree.Root(), TTestFsOptions().FailAfter("many", 3));

  const TLines source = List(tree.Path("many"));
  const TLines mounted = List(fs.Path("many"));
  ASSERT_EQ(mounted.size(), 1u + 3 + 1);
  EXPECT_EQ(TLines(mounted.begin() + 1, mounted.begin() + 4),
            TLines(source.begin() + 1, source.begin() + 4));
  EXPECT_EQ(mounted.back().text, "└█");

  const auto read = ReadFolder(fs.Path("many"));
  EXPECT_EQ(read.size(), 3u + 1);
  EXPECT_EQ(read.count("!") ? read.at("!") : 0, EIO);
}

TEST_F(TestFsTest, EndlessFolderGoesOnPastItsEntries) {
  TTempTree tree;
  tree.Folder("endless");
  tree.File("endless/real");
  const TTestFs fs(tree.Root(), TTestFsOptions().Endless("endless"));

  const auto read = ReadFolder(fs.Path("endless"), 20'000);
  EXPECT_GE(read.size(), 20'000u);
  EXPECT_EQ(read.count("!"), 0u);
  EXPECT_EQ(read.count("real"), 1u);
  EXPECT_EQ(read.count("endless-19000"), 1u);
  struct stat status;
  EXPECT_EQ(::stat(fs.Path("endless/endless-19000").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

// A plain read of the hung folder waits, while a folder beside it is read and listed; Release()
// lets it finish. Every read is on a thread of its own, so that a fault fails the test instead of
// hanging it.
TEST_F(TestFsTest, HungFolderWaitsForRelease) {
  TTempTree tree;
  tree.Folder("hung");
  tree.File("hung/a");
  tree.File("hung/b");
  tree.Folder("other");
  tree.File("other/c");
  const TTestFs fs(tree.Root(), TTestFsOptions().Hang("hung"));

  auto reading = OnDetachedThread<std::map<std::string, int>>(
      [path = fs.Path("hung")] { return ReadFolder(path); });
  EXPECT_EQ(reading.wait_for(300ms), std::future_status::timeout);
  auto listing = OnDetachedThread<std::vector<std::string>>(
      [path = fs.Path("other")] { return Outline(List(path)); });
  ASSERT_EQ(listing.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(listing.get(), (std::vector<std::string>{"$end", "c"}));
  EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout);

  fs.Release();
  ASSERT_EQ(reading.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(reading.get(), ReadFolder(tree.Path("hung")));
}

// The fixture ends at once with a read hung in it: the kernel then fails that read, and neither
// the mount nor its mount point is left behind.
TEST_F(TestFsTest, EndsAtOnceWhileARequestIsHung) {
  TTempTree tree;
  tree.Folder("hung");
  std::optional<TTestFs> fs(std::in_place, tree.Root(), TTestFsOptions().Hang("hung"));
  const std::string mountPoint = fs->MountPoint();
  auto reading = OnDetachedThread<std::map<std::string, int>>(
      [path = fs->Path("hung")] { return ReadFolder(path); });
  ASSERT_EQ(reading.wait_for(300ms), std::future_status::timeout);

  const auto started = std::chrono::steady_clock::now();
  fs.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  ASSERT_EQ(reading.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(reading.get().count("!"), 1u);
  EXPECT_FALSE(IsFuseMounted(mountPoint));
  EXPECT_NE(::access(mountPoint.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kestrova::testing
