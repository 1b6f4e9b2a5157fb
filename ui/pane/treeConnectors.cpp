// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "treeConnectors.h"

#include "outputDirTree.h"

namespace {

constexpr std::string_view kLevel = "│  ";
constexpr std::string_view kBranch = "├";
constexpr std::string_view kClosing = "└█";

}  // namespace

TTreeShape TreeShape(std::string_view line) {
  TTreeShape shape;
  std::string_view rest = line;
  int column = 0;
  while (rest.starts_with(kLevel)) {
    shape.connectors.push_back({column, TConnectorKind::kRule});
    rest.remove_prefix(kLevel.size());
    column += 3;
  }
  if (rest == kClosing) {
    shape.connectors.push_back({column, TConnectorKind::kCorner});
    shape.connectors.push_back({column + 1, TConnectorKind::kBlock});
    shape.end = column + 2;
  } else if (rest.starts_with(kBranch) && kestrova::NameStart(line) > 0) {
    shape.connectors.push_back({column, TConnectorKind::kBranch});
    shape.end = column + 1;
  } else {
    return {};
  }
  return shape;
}
