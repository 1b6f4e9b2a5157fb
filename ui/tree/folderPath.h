// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::tree {

// Paths as a shell's `cd` takes them: worked out on their text alone, links left as they are.

// The absolute path `path` with empty and "." parts dropped and each ".." taking away the part
// before it ("/" stays "/"), and no slash at the end.
std::string LexicallyNormal(std::string_view path);

// `path` taken from the absolute folder `base` where it is relative, made lexically normal.
std::string AbsolutePath(std::string_view path, std::string_view base);

// The names that lead from the folder `from` down to `to`, both lexically normal: "/a" to "/a/b/c"
// gives "b", "c". None when `to` is not below `from`.
std::optional<std::vector<std::string>> NamesBelow(std::string_view from, std::string_view to);

// The current folder as the shell that started the program names it: `pwd` (its PWD) where that
// is the current folder, so that links in it stay; otherwise the current folder's own path.
// Empty when there is none (it has been removed). Asks the file system.
std::string CurrentFolder(const std::string& pwd);

}  // namespace kestrova::tree
