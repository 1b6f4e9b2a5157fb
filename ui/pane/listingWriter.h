// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QByteArray>
#include <cstddef>

#include "lineStore.h"
#include "textSelection.h"

// A range of the pane's lines made into text and HTML in memory, for the clipboard, by the same
// writers that save them to a file (documentSinks.h). Each form is made in one buffer of the right
// size, on huge pages where the kernel has them, so that a million lines take a fraction of a
// second.

// The lines of `range` as UTF-8 plain text, one per line.
QByteArray ListingText(const TLineView& lines, const TTextRange& range);
// The same as UTF-8 HTML that keeps each line's colour and weight, runs of spaces as hard spaces
// after the first, as word processors need them; names stay text, never markup.
QByteArray ListingHtml(const TLineView& lines, const TTextRange& range);
// The exact size of ListingHtml's result, worked out without making it.
std::size_t ListingHtmlSize(const TLineView& lines, const TTextRange& range);
// ListingHtml, its size already worked out by ListingHtmlSize.
QByteArray ListingHtml(const TLineView& lines, const TTextRange& range, std::size_t size);
