// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::tree {

// `name`, an entry of the folder `folder`, as a full path.
std::string JoinPath(std::string_view folder, std::string_view name);

// The file:// URL of the absolute path `path`, naming exactly its bytes: every byte other than
// ASCII letters, digits, "-._~" and "/" is percent-encoded, so a name that is not UTF-8 survives
// and "#", "?" and "%" keep their meaning as parts of the name.
std::string FileUrl(std::string_view path);

// The path that the file:// URL `url` names, its bytes exactly: the reverse of FileUrl, taking
// also "file:/path", a "localhost" host and lower-case hex. None for anything else: another
// scheme or host, a bad or NUL escape, a query or fragment.
std::optional<std::string> PathOfFileUrl(std::string_view url);

// Text that gives `path` back when it is pasted, into a shell after "cd " as anywhere else: the
// path as one shell word (ShellWord), so that pasting it runs nothing. That is the path itself
// where no character of it means anything to a shell; $'...' with the listing's escapes where text
// cannot carry its bytes or should not carry its characters; '...' otherwise.
std::string PastableText(std::string_view path);

}  // namespace kestrova::tree
