// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "utf8Text.h"

#include <cstdint>

#include "characterPolicy.h"

namespace {

// The bytes that one character starting at text[at] takes, and the UTF-16 units it becomes.
struct TCharSize {
  std::size_t bytes;
  std::size_t units;
};

TCharSize CharAt(std::string_view text, std::size_t at) {
  const kestrova::TUtf8Char c = kestrova::DecodeUtf8(text, at);
  if (c.length == 0) return {1, 1};  // one U+FFFD for each byte of no well-formed sequence
  return {c.length, c.codePoint >= 0x10000 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

QString Utf8String(std::string_view text) {
  QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // fromUtf8 drops a byte order mark at the start as if it were no text; here it is a character
  // like any other, so that every column and offset agrees with the bytes.
  if (text.starts_with("\xEF\xBB\xBF")) string.prepend(QChar(0xFEFF));
  return string;
}

std::size_t Utf16Length(std::string_view text) {
  // Plain ASCII is the common case and one unit a byte.
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
      ++units;
      continue;
    }
    const TCharSize size = CharAt(text, at);
    at += size.bytes;
    units += size.units;
  }
  return units;
}

std::size_t ByteOffsetOfColumn(std::string_view text, std::size_t column) {
  std::size_t at = 0;
  std::size_t units = 0;
  while (at < text.size() && units < column) {
    const TCharSize size = CharAt(text, at);
    at += size.bytes;
    units += size.units;
  }
  return at;
}

std::size_t ColumnOfByteOffset(std::string_view text, std::size_t offset) {
  return Utf16Length(text.substr(0, offset));
}
