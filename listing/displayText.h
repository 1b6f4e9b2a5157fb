// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <string>
#include <string_view>

#include "characterPolicy.h"

namespace kestrova {

// Appends a file name or path, raw bytes as the file system holds them, as text that is safe to
// show on one line and reads as what it is: AppendEscaped's display style, which the listing, the
// terminal, the pane, the folder tree and the path field all show names in.
inline void AppendDisplayText(std::string& out, std::string_view raw) {
  AppendEscaped(out, raw, TEscapeStyle::kDisplay);
}

inline std::string DisplayText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  AppendDisplayText(out, raw);
  return out;
}

}  // namespace kestrova
