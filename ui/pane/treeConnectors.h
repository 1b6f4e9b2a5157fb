// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <string_view>
#include <vector>

// The listing's own tree in a line of it: the rules of the indent ("│", one a level), the mark of
// an entry ("├") and the closing line's "└" and "█". They are found by the shape the walk gives a
// line, an indent of a rule and two spaces per level followed either by an entry (its "├" and
// number, as kestrova::NameStart reads them) or by "└█" alone; so a character inside a name, or
// in the heading, which starts with its path, is never taken for one.
enum class TConnectorKind {
  kRule,    // "│": through the whole row
  kBranch,  // "├": through the whole row, and out to the right at mid-height
  kCorner,  // "└": down to mid-height, and out to the right
  kBlock,   // "█": the whole cell
};

struct TConnector {
  int column;  // in UTF-16 units, as the pane counts; each character of the tree is one
  TConnectorKind kind;
};

struct TTreeShape {
  std::vector<TConnector> connectors;  // left to right
  int end = 0;                         // the columns from the start of the line that the tree takes
};

TTreeShape TreeShape(std::string_view line);
