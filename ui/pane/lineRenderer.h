// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <climits>

#include "layoutCache.h"
#include "outputSink.h"

class QPainter;

// The one way a line of the listing is painted, wherever it is seen: the pane, the print preview
// and the printed page, so that the three show the same thing.
//
// The text is painted as the layout cache laid it out, in the line's colour, with highlights over
// it (a find's matches, the selection). The listing's tree (TreeShape) is drawn here, as terminals
// draw box-drawing characters rather than take a font's glyphs for them, which rarely span the
// line spacing: a rule runs through the whole height of its row, so that it meets the rules of
// the rows above and below; "├" and "└" reach out to the right at mid-height, to the next
// character; "█" fills its cell. Each takes the width that the font gives its character, and
// every edge lies on a device pixel of the painter, so that a rule is one unbroken line at any
// size or scale. On the rows of a wrapped line after its first, the rules of the folders around
// it go on beside the hanging text, as a tree's rules do not stop for a long name.
//
// The characters themselves stay in the text: a copy, a search or a screen reader finds them as
// they are, and a PDF carries them as text without ink.

// Paints `line`, its layout's origin at `origin`, in `color`. Highlights are ranges of the line's
// text with a background, a text colour or both, the later ones over the earlier.
void PaintLine(QPainter& painter, const TLayoutCache::TLaidOut& line, kestrova::TColor color,
               QPointF origin, const QList<QTextLayout::FormatRange>& highlights = {});

// Rows [first, end) of a laid-out line.
struct TRowSpan {
  int first = 0;
  int end = INT_MAX;
};

// Paints only `rows` of `line`, as a page that breaks within a line does: nothing of the other
// rows is painted, not even as text without ink.
void PaintLineRows(QPainter& painter, const TLayoutCache::TLaidOut& line, kestrova::TColor color,
                   QPointF origin, TRowSpan rows);

// Where a folder line's fold marker lies: a small box on its "├", where the rule and the arm
// meet; empty for a line with no "├" (the heading).
QRectF FoldMarkerRect(const TLayoutCache::TLaidOut& line, QPointF origin);
// Paints the marker: a plus when the folder is folded, a minus when it can be.
void PaintFoldMarker(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                     bool folded);
// Paints `note` after the end of the line's last row, in grey, as decoration rather than text.
void PaintFoldNote(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                   const QString& note);
