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
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "folderIdentity.h"
#include "folderRecords.h"
#include "openLevels.h"
#include "processState.h"
#include "tempTree.h"

namespace kestrova::testing {
namespace {

using posix::TFolderId;
using posix::TOpenLevels;
using posix::TSharedFd;
using posix::TWaitHooks;

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

TFolderId IdOf(int fd) { return posix::IdentityOf(fd)->id; }

TSharedFd Shared(int fd) { return std::make_shared<const TUniqueFd>(fd); }

// A chain of folders below a temporary folder, and its levels as a walk would push them.
class TChain {
 public:
  explicit TChain(std::size_t depth) {
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      names_.emplace_back(1, static_cast<char>('a' + i));
      path += (i == 0 ? "" : "/") + names_.back();
      tree_.Folder(path);
      paths_.push_back(path);
    }
  }

  const TTempTree& Tree() const { return tree_; }
  const std::string& Path(std::size_t level) const { return paths_[level - 1]; }

  // Pushes the chosen folder and every folder of the chain, with its descriptor where `opened`
  // says so; the ids of the levels.
  std::vector<TFolderId> Push(TOpenLevels& levels, const std::vector<bool>& opened) const {
    std::vector<TFolderId> ids;
    TUniqueFd fd(::open(tree_.Root().c_str(), kFlags));
    for (std::size_t level = 0; level <= paths_.size(); ++level) {
      const char* name = level > 0 ? names_[level - 1].c_str() : nullptr;
      if (level > 0) fd = TUniqueFd(::openat(fd.Get(), name, kFlags));
      ids.push_back(IdOf(fd.Get()));
      levels.Push(opened[level] ? Shared(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0)) : nullptr,
                  ids.back(), name);
    }
    return ids;
  }

 private:
  TTempTree tree_;
  std::vector<std::string> names_;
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
    TWaitHooks waits;
    TOpenLevels levels(chain.Tree().Root(), 16, {}, waits);
    const std::vector<TFolderId> ids = chain.Push(levels, test.opened);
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
  TWaitHooks waits;
  TOpenLevels levels(chain.Tree().Root(), kBudget, {}, waits);
  const std::vector<TFolderId> ids = chain.Push(levels, std::vector<bool>(kDepth + 1, true));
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

// Backing up out of a folder entered through a link: its ".." is the link target's own parent, not
// the folder the walk came from, which must then be opened again the long way, by name.
TEST(OpenLevelsTest, ParentThroughALinkIsNotTakenForTheFolderAbove) {
  TTempTree tree;
  tree.Folder("p");
  tree.Folder("q");
  tree.Folder("q/t");
  tree.Link("../q/t", "p/l");
  TWaitHooks waits;
  TOpenLevels levels(tree.Root(), 1, {}, waits);
  TUniqueFd root(::open(tree.Root().c_str(), kFlags));
  const TFolderId rootId = IdOf(root.Get());
  levels.Push(Shared(root.Release()), rootId, nullptr);
  TUniqueFd p(::open(tree.Path("p").c_str(), kFlags));
  const TFolderId pId = IdOf(p.Get());
  const int pFd = p.Get();
  levels.Push(Shared(p.Release()), pId, "p");
  TUniqueFd t(::openat(pFd, "l", kFlags));
  const TFolderId tId = IdOf(t.Get());
  // Past the budget of one: every level but the deepest is closed.
  levels.Push(Shared(t.Release()), tId, "l");
  ASSERT_EQ(levels.Fd(1), nullptr);

  levels.Pop(true);

  const int fd = levels.Deepest();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(IdOf(fd), pId);
}

// A folder whose reading was left part-way goes on where it stood once it is opened again, however
// it is reached: every entry comes once.
TEST(OpenLevelsTest, LevelOpenedAgainGoesOnReadingWhereItStood) {
  constexpr int kEntries = 3000;
  TTempTree tree;
  tree.Folder("a");
  tree.Folder("a/b");
  tree.Folder("a/b/c");
  for (int i = 0; i < kEntries; ++i) tree.File("a/entry-" + std::to_string(i));
  for (const bool throughParent : {true, false}) {
    SCOPED_TRACE(throughParent ? "through .." : "by its path");
    TWaitHooks waits;
    TOpenLevels levels(tree.Root(), 2, {}, waits);
    TUniqueFd root(::open(tree.Root().c_str(), kFlags));
    const int rootFd = root.Get();
    levels.Push(Shared(root.Release()), IdOf(rootFd), nullptr);
    TUniqueFd a(::openat(rootFd, "a", kFlags));
    const int aFd = a.Get();
    levels.Push(Shared(a.Release()), IdOf(aFd), "a");
    // a's first records, then the walk goes down into b and c, past the budget.
    posix::TRecordBuffer first;
    ASSERT_TRUE(first.Append(aFd, 4096).more);
    std::set<std::string> names;
    off64_t resume = 0;
    for (std::size_t at = 0; at < first.Size();) {
      const posix::TRecord record = posix::ReadRecord(first.Data() + at);
      names.insert(record.name);
      resume = record.next;
      at += record.length;
    }
    levels.SetResume(resume);
    TUniqueFd b(::openat(aFd, "b", kFlags));
    const int bFd = b.Get();
    levels.Push(Shared(b.Release()), IdOf(bFd), "b");
    TUniqueFd c(::openat(bFd, "c", kFlags));
    const int cFd = c.Get();
    levels.Push(Shared(c.Release()), IdOf(cFd), "c");
    ASSERT_EQ(levels.Fd(1), nullptr) << "a was not closed";

    levels.Pop(throughParent);
    levels.Pop(throughParent);

    const int fd = levels.Deepest();
    ASSERT_GE(fd, 0);
    posix::TRecordBuffer rest;
    EXPECT_FALSE(rest.Append(fd).more);
    std::size_t again = 0;
    for (std::size_t at = 0; at < rest.Size();) {
      const posix::TRecord record = posix::ReadRecord(rest.Data() + at);
      again += names.insert(record.name).second ? 0 : 1;
      at += record.length;
    }
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kEntries) + 3);  // ".", "..", b
  }
}

}  // namespace
}  // namespace kestrova::testing
