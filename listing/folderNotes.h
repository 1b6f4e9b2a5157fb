// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstdint>

namespace kestrova {

// What the directory search said of a folder it could not read whole, and when: after how many
// lines of the listing, the heading included. Told as it happens, that is enough to know which
// folder it is about (TJsonDocument): a folder that could not be opened is the one whose line came
// last, or the chosen folder after the heading alone; a folder read in part is the one whose line
// came last if its entries follow, otherwise the one whose entries were being listed.
struct TFolderNote {
  enum class TKind : std::uint8_t {
    kNotOpened,   // not read at all: refused, gone, or failing before its first entry
    kReadInPart,  // listed as far as it was read
  };
  TKind kind = TKind::kNotOpened;
  int error = 0;  // the system's error number
  std::uint64_t afterLines = 0;

  friend bool operator==(const TFolderNote&, const TFolderNote&) = default;
};

}  // namespace kestrova
