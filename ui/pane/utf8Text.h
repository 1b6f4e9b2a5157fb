// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string_view>

// The pane keeps its text as UTF-8 but speaks in UTF-16 offsets, as Qt does. These map one to the
// other within a line without building a QString, reading UTF-8 as the listing does
// (kestrova::DecodeUtf8). Each byte of no well-formed sequence is one unit, as QString::fromUtf8
// turns each into one replacement character.

// `text` as a QString: what QString::fromUtf8 makes of it, but with a byte order mark at the
// start kept, as every other character is. The pane makes its strings with this alone, so that
// they agree with the offsets below.
QString Utf8String(std::string_view text);
inline QString Utf8String(const QByteArray& text) {
  return Utf8String(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The UTF-16 length of `text`.
std::size_t Utf16Length(std::string_view text);
// The byte offset of UTF-16 column `column` in `text`; past the end, the end.
std::size_t ByteOffsetOfColumn(std::string_view text, std::size_t column);
// The UTF-16 column of byte offset `offset` (at a character boundary) in `text`.
std::size_t ColumnOfByteOffset(std::string_view text, std::size_t offset);
