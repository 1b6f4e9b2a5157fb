// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The descriptors along a branch on their own: a level entered without one is opened from the
// nearest level still open, or else from the chosen folder's path, and a folder replaced meanwhile
// is never taken for the one walked before; past the budget the shallowest levels are closed and
// opened again on the way back.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "openLevels.h"
#include "processState.h"
#include "tempTree.h"

namespace kestrova::testing {
namespace {

using posix::TFolderId;
using posix::TOpenLevels;
using posix::TRecordArena;

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

TFolderId IdOf(int fd) { return posix::StampOf(fd)->id; }

// A chain of folders below a temporary folder, and its levels as a walk would push them: each
// folder's records read into the arena, the next level named by its record there.
class TChain {
 public:
  explicit TChain(std::size_t depth) {
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      path += (i == 0 ? "" : "/") + std::string(1, static_cast<char>('a' + i));
      tree_.Folder(path);
      paths_.push_back(path);
    }
  }

  const TTempTree& Tree() const { return tree_; }
  const std::string& Path(std::size_t level) const { return paths_[level - 1]; }

  // Pushes the chosen folder and every folder of the chain, with its descriptor where `opened`
  // says so; the ids of the levels.
  std::vector<TFolderId> Push(TOpenLevels& levels, TRecordArena& arena,
                              const std::vector<bool>& opened) const {
    std::vector<TFolderId> ids;
    TUniqueFd fd(::open(tree_.Root().c_str(), kFlags));
    for (std::size_t level = 0; level <= paths_.size(); ++level) {
      std::size_t nameAt = 0;
      if (level > 0) {
        const std::string name(1, static_cast<char>('a' + level - 1));
        nameAt = Find(arena, fd.Get(), name);
        fd = TUniqueFd(::openat(fd.Get(), name.c_str(), kFlags));
      }
      ids.push_back(IdOf(fd.Get()));
      levels.Push(opened[level] ? TUniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0)) : TUniqueFd(),
                  ids.back(), nameAt);
    }
    return ids;
  }

 private:
  static std::size_t Find(TRecordArena& arena, int fd, const std::string& name) {
    const std::size_t begin = arena.Size();
    arena.AppendFolder(fd);
    for (std::size_t at = begin; at < arena.Size();) {
      const posix::TRecord record = posix::ReadRecord(arena.Data() + at);
      if (name == record.name) return at;
      at += record.length;
    }
    ADD_FAILURE() << name << " not found";
    return begin;
  }

  TTempTree tree_;
  std::vector<std::string> paths_;
};

TEST(OpenLevelsTest, LevelWithoutDescriptorIsOpenedFromTheNearestOpenOne) {
  struct TCase {
    const char* name;
    std::vector<bool> opened;  // the chosen folder, then a, b, c, d
    int replaced;              // the level whose folder is replaced before it is needed; 0: none
  };
  for (const TCase& test :
       std::vector<TCase>{{"from its parent", {1, 1, 1, 1, 0}, 0},
                          {"from further up", {1, 0, 1, 0, 0}, 0},
                          {"from the path", {0, 0, 0, 0, 0}, 0},
                          {"itself open", {0, 0, 0, 0, 1}, 0},
                          {"the folder replaced", {1, 1, 1, 1, 0}, 4},
                          {"a folder on the way replaced", {1, 0, 0, 0, 0}, 2},
                          {"the chosen folder replaced", {0, 0, 0, 0, 0}, -1}}) {
    SCOPED_TRACE(test.name);
    const TChain chain(4);
    TRecordArena arena;
    TOpenLevels levels(chain.Tree().Root(), arena, 16, {});
    const std::vector<TFolderId> ids = chain.Push(levels, arena, test.opened);
    if (test.replaced != 0) {
      const std::string path =
          test.replaced > 0 ? chain.Tree().Path(chain.Path(test.replaced)) : chain.Tree().Root();
      ASSERT_EQ(std::rename(path.c_str(), (path + "-old").c_str()), 0);
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }

    const int fd = levels.Deepest();

    if (test.replaced != 0 && !test.opened[4]) {
      EXPECT_EQ(fd, -1);
    } else {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(IdOf(fd), ids.back());
    }
    if (test.replaced < 0) {
      ::rmdir(chain.Tree().Root().c_str());
      std::rename((chain.Tree().Root() + "-old").c_str(), chain.Tree().Root().c_str());
    }
  }
}

TEST(OpenLevelsTest, KeepsWithinItsBudgetAndOpensLevelsAgainOnTheWayBack) {
  constexpr std::size_t kDepth = 8;
  constexpr std::size_t kBudget = 3;
  const TChain chain(kDepth);
  TRecordArena arena;
  TOpenLevels levels(chain.Tree().Root(), arena, kBudget, {});
  const std::vector<TFolderId> ids = chain.Push(levels, arena, std::vector<bool>(kDepth + 1, true));
  EXPECT_EQ(OpenBelow(chain.Tree().Root()), static_cast<int>(kBudget));

  for (std::size_t depth = kDepth; depth > 0; --depth) {
    SCOPED_TRACE("back at level " + std::to_string(depth - 1));
    levels.Pop(true);
    const int fd = levels.Deepest();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(IdOf(fd), ids[depth - 1]);
    EXPECT_LE(OpenBelow(chain.Tree().Root()), static_cast<int>(kBudget));
  }
}

}  // namespace
}  // namespace kestrova::testing
