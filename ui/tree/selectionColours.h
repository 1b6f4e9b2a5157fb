// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QColor>
#include <QPalette>

namespace kestrova::tree {

// What the tree's selection and keyboard focus must reach so that they can be seen: WCAG's
// contrast for the parts of a control.
constexpr double kVisibleContrast = 3.0;

// WCAG 2's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The palette with a selection fill (Highlight) that stands out from the view's background (Base)
// by kVisibleContrast, in the active and the inactive group: the palette's own fill where it
// does, else the same hue made darker, or lighter on a dark background, until it does. The text
// on a changed fill (HighlightedText) is kept as readable as it was, or made black or white.
QPalette WithVisibleSelection(QPalette palette);

// The colour of the keyboard focus frame on the selection fill, or on the background where the
// focused folder is not selected, in the palette's current group, standing out from it by
// kVisibleContrast: the palette's text colour where it does, else another of its colours, else
// black or white.
QColor FocusFrameColour(const QPalette& palette, bool onSelection);

}  // namespace kestrova::tree
