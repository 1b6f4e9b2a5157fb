// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <string>

#include "tempTree.h"

namespace kestrova::testing {

// A tree below `at` (relative to `tree`'s root) with what makes a walk go wrong: links back into
// their own ancestry, to themselves and into one another, a dangling link, a FIFO, a folder that
// cannot be entered under its own name, hidden folders and hidden files, names that are not text
// (control characters, bidirectional overrides, a character that draws nothing, bytes that are not
// UTF-8, a backslash), names whose spaces a document could change (runs of them, leading and
// trailing, beside a hard space), and a chain deeper than a walk would keep open at once.
inline void BuildHostileTree(const TTempTree& tree, const std::string& at) {
  const auto path = [&](const std::string& relative) { return at + "/" + relative; };
  tree.Folder(at);
  tree.File(path("file"));
  tree.File(path(".profile"));
  tree.Folder(path(".git"));
  tree.File(path(".git/config"));
  tree.Folder(path("sub"));
  tree.File(path("sub/inner"));
  tree.Link("..", path("sub/up"));
  tree.Link(".", path("sub/self"));
  tree.Link("sub", path("tosub"));
  tree.Link("sub", path("tosub-again"));
  tree.Link("file", path("tofile"));
  tree.Link("nowhere", path("dangling"));
  tree.Fifo(path("fifo"));
  tree.File(path("photo\u202Egnp.exe"));
  tree.File(path("a\\x0Ab"));
  tree.File(path("bad\nname\xff"));
  tree.File(path("\x1b[31mred"));
  tree.File(path("ok-名字"));
  tree.File(path("a\u2063b"));
  tree.File(path(" two  spaces, then three   "));
  tree.File(path("hard\u00A0space"));
  tree.Folder(path("dir\xfe"));
  tree.File(path("dir\xfe/x"));
  for (int i = 0; i < 3; ++i) {
    const std::string folder = "web" + std::to_string(i);
    tree.Folder(path(folder));
    for (int j = 0; j < 3; ++j) {
      if (j != i) tree.Link("../web" + std::to_string(j), path(folder + "/to" + std::to_string(j)));
    }
  }
  std::string chain = "deep";
  for (int depth = 0; depth < 300; ++depth) {
    tree.Folder(path(chain));
    chain += "/d";
  }
  tree.File(path(chain.substr(0, chain.size() - 2) + "/leaf"));
}

}  // namespace kestrova::testing
