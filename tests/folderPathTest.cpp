// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Paths worked out on their text as a shell's `cd` does, for opening the tree at a folder.
#include <unistd.h>

#include <gtest/gtest.h>
#include <climits>

#include "folderPath.h"
#include "tempTree.h"

namespace kestrova::tree {
namespace {

using kestrova::testing::TTempTree;

TEST(FolderPathTest, MadeAbsoluteOnTheTextAlone) {
  struct TCase {
    std::string path, base, absolute;
  };
  const TCase cases[] = {
      {"/usr/./share//doc/", "/x", "/usr/share/doc"},
      {"docs", "/home/u", "/home/u/docs"},
      {".", "/home/u", "/home/u"},
      {"", "/home/u", "/home/u"},
      {"../v/./w", "/home/u", "/home/v/w"},
      // ".." takes the name before it away, link or not, as `cd` does; above "/" is "/".
      {"link/..", "/home/u", "/home/u"},
      {"../../../..", "/home/u", "/"},
      {"/..", "/x", "/"},
      {"caf\xE9/..\xE9", "/", "/caf\xE9/..\xE9"},
  };
  for (const TCase& c : cases) EXPECT_EQ(AbsolutePath(c.path, c.base), c.absolute) << c.path;
}

TEST(FolderPathTest, NamesLeadingDownFromAFolder) {
  using TNames = std::optional<std::vector<std::string>>;
  EXPECT_EQ(NamesBelow("/", "/usr/share"), (TNames{{"usr", "share"}}));
  EXPECT_EQ(NamesBelow("/home/u/Desktop", "/home/u/Desktop/a/b"), (TNames{{"a", "b"}}));
  EXPECT_EQ(NamesBelow("/home/u/Desktop", "/home/u/Desktop2/a"), std::nullopt);
  EXPECT_EQ(NamesBelow("/home/u/Desktop", "/home/u/Desktop"), std::nullopt);
  EXPECT_EQ(NamesBelow("/home/u/Desktop", "/home/u"), std::nullopt);
}

// The shell's name for the current folder is kept, links in it and all, but only while it names
// the current folder.
TEST(FolderPathTest, CurrentFolderAsTheShellNamesIt) {
  const TTempTree tree;
  tree.Folder("real");
  tree.Folder("other");
  tree.Link("real", "link");
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(tree.Path("real").c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(::getcwd(real, sizeof real), nullptr);

  EXPECT_EQ(CurrentFolder(tree.Path("link")), tree.Path("link"));
  EXPECT_EQ(CurrentFolder(tree.Path("link") + "/./"), tree.Path("link"));
  EXPECT_EQ(CurrentFolder(tree.Path("other")), real);
  EXPECT_EQ(CurrentFolder(tree.Path("missing")), real);
  EXPECT_EQ(CurrentFolder("link"), real);
  EXPECT_EQ(CurrentFolder(""), real);
  ASSERT_EQ(::chdir(before), 0);
}

}  // namespace
}  // namespace kestrova::tree
