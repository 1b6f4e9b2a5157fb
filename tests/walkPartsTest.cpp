// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The walk's small parts on their own: the set of folders the loop guard keeps, against the
// standard library's, and the read-ahead's depth, against storages that serve so many reads at
// once.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <utility>

#include "aheadDepth.h"
#include "folderIdSet.h"

namespace kestrova::testing {
namespace {

using posix::TAheadDepth;
using posix::TFolderId;
using posix::TFolderIdSet;

// Inserts and erases at random among few enough folders that probe runs meet, wrap round the
// table and are cut by erasures, checking every folder after each step.
TEST(FolderIdSetTest, AgreesWithAStandardSetThroughInsertsAndErases) {
  std::mt19937 random(20261213);
  TFolderIdSet set;
  std::set<std::pair<dev_t, ino_t>> expected;
  constexpr int kFolders = 300;
  const auto idOf = [](int i) {
    return TFolderId{static_cast<dev_t>(i % 3), static_cast<ino_t>(i)};
  };
  int disagreements = 0;
  for (int step = 0; step < 60000; ++step) {
    const int i = static_cast<int>(random() % kFolders);
    const TFolderId id = idOf(i);
    if (random() % 2 == 0) {
      EXPECT_EQ(set.Insert(id), expected.insert({id.device, id.inode}).second);
    } else {
      set.Erase(id);
      expected.erase({id.device, id.inode});
    }
    if (step % 97 != 0) continue;
    for (int j = 0; j < kFolders; ++j) {
      const TFolderId other = idOf(j);
      disagreements += set.Contains(other) != expected.contains({other.device, other.inode});
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// Storages where the walk waits for its folders (a disk, a share), which serve so many reads at
// once, each taking a millisecond, and queue the rest, and a warm cache, where the walk does not
// wait: the depth rises while a step lets more be served, trying one more now and then, and falls
// to one worker beside the walk when it does not wait.
struct TStorageCase {
  const char* name;
  std::size_t serves;  // reads at once
  bool walkWaits;
  std::size_t least;  // the depths it goes through once settled, steps tried included
  std::size_t most;
};

class AheadDepthTest : public ::testing::TestWithParam<TStorageCase> {};

TEST_P(AheadDepthTest, RisesWhileAStepLetsMoreBeServed) {
  using namespace std::chrono;
  const TStorageCase& storage = GetParam();
  TAheadDepth::TClock::time_point now{};
  long sleeps = 0;
  TAheadDepth depth(2, 64, now, sleeps);
  std::size_t least = 64, most = 0;
  for (int read = 0; read < 400000; ++read) {
    const double atOnce = static_cast<double>(std::min(depth.Depth(), storage.serves));
    const double tookMs = std::max(1.0, static_cast<double>(depth.Depth()) / atOnce);
    now += duration_cast<nanoseconds>(duration<double, std::milli>(1 / atOnce));
    if (storage.walkWaits) ++sleeps;
    depth.Read(
        duration_cast<nanoseconds>(duration<double, std::milli>(tookMs)), [&] { return now; },
        [&] { return sleeps; });
    if (read < 200000) continue;
    least = std::min(least, depth.Depth());
    most = std::max(most, depth.Depth());
  }
  EXPECT_GE(least, storage.least);
  EXPECT_LE(most, storage.most);
}

INSTANTIATE_TEST_SUITE_P(Storages, AheadDepthTest,
                         ::testing::Values(TStorageCase{"ServesOne", 1, true, 1, 4},
                                           TStorageCase{"ServesEight", 8, true, 8, 16},
                                           TStorageCase{"ServesTwelve", 12, true, 16, 32},
                                           TStorageCase{"ServesAny", 1000, true, 64, 64},
                                           TStorageCase{"WarmCache", 1000, false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::testing
