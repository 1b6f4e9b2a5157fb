// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "treeConnectors.h"

#include "outputDirTree.h"

TTreeShape TreeShape(std::string_view line) {
  TTreeShape shape;
  const auto [levels, rest] = kestrova::Indented(line);
  const int column = static_cast<int>(levels) * 3;  // each level's three characters
  for (int level = 0; level < column; level += 3) {
    shape.connectors.push_back({level, TConnectorKind::kRule});
  }
  if (rest == kestrova::kClosingLine) {
    shape.connectors.push_back({column, TConnectorKind::kCorner});
    shape.connectors.push_back({column + 1, TConnectorKind::kBlock});
    shape.end = column + 2;
  } else if (rest.starts_with(kestrova::kEntryMark) && kestrova::NameStart(line) > 0) {
    shape.connectors.push_back({column, TConnectorKind::kBranch});
    shape.end = column + 1;
  } else {
    return {};
  }
  return shape;
}
