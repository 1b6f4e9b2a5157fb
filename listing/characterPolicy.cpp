// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "characterPolicy.h"

#include <array>
#include <cstdint>

namespace kestrova {
namespace {

struct TRange {
  char32_t first;
  char32_t last;
};

// Unicode's Default_Ignorable_Code_Point, from DerivedCoreProperties.txt of Unicode 15.0.0
// (Debian's unicode-data, /usr/share/unicode/DerivedCoreProperties.txt), adjacent ranges joined.
// The tests hold it to that file code point by code point.
constexpr TRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The default ignorables that scripts and emoji need, which are shown.
constexpr TRange kShownIgnorable[] = {
    {0x180B, 0x180D},    // Mongolian free variation selectors one to three
    {0x180F, 0x180F},    // Mongolian free variation selector four
    {0x200C, 0x200D},    // zero width non-joiner and joiner
    {0xFE00, 0xFE0F},    // variation selectors 1 to 16; U+FE0F asks for an emoji's colour
    {0xE0100, 0xE01EF},  // variation selectors 17 to 256, for ideographs
};

// What is escaped besides the default ignorables.
constexpr TRange kBreaksOrDrives[] = {
    {0x0000, 0x001F},  // C0 controls
    {0x007F, 0x009F},  // DEL and C1 controls; U+009B is a CSI that some terminals obey
    {0x2028, 0x2029},  // line separator, paragraph separator
};

constexpr bool InRanges(const auto& ranges, char32_t c) {
  for (const TRange& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// The rule as the lists above say it. The table below is made from it, so that the lists stay the
// only statement of the rule.
constexpr bool EscapedByTheLists(char32_t c) {
  return InRanges(kBreaksOrDrives, c) ||
         (InRanges(kDefaultIgnorable, c) && !InRanges(kShownIgnorable, c));
}

// The rule as a table that costs one look-up a character: for each block of 64 code points, the
// index of its bit mask, 0 (no bit set) for nearly all of them. Only the blocks that the lists
// reach are visited to make it, a few thousand code points.
struct TEscapeTable {
  static constexpr std::size_t kBlocks = 0x110000 >> 6;
  static constexpr std::size_t kMasks = 32;
  std::array<std::uint8_t, kBlocks> block{};
  std::array<std::uint64_t, kMasks> mask{};

  constexpr bool Escaped(char32_t c) const { return (mask[block[c >> 6]] >> (c & 63)) & 1; }
};

constexpr TEscapeTable MakeEscapeTable() {
  TEscapeTable table;
  std::size_t masks = 1;
  const auto addBlocks = [&](const auto& ranges) {
    for (const TRange& range : ranges) {
      for (char32_t block = range.first >> 6; block <= range.last >> 6; ++block) {
        std::uint64_t mask = 0;
        for (char32_t bit = 0; bit < 64; ++bit) {
          if (EscapedByTheLists((block << 6) | bit)) mask |= std::uint64_t{1} << bit;
        }
        std::size_t index = 0;
        while (index < masks && table.mask[index] != mask) ++index;
        if (index == masks) {
          // More distinct blocks than the table holds fails to compile: kMasks must grow.
          if (masks == TEscapeTable::kMasks) throw "kMasks is too small";
          table.mask[masks++] = mask;
        }
        table.block[block] = static_cast<std::uint8_t>(index);
      }
    }
  };
  addBlocks(kBreaksOrDrives);
  addBlocks(kDefaultIgnorable);
  return table;
}
constexpr TEscapeTable kEscapeTable = MakeEscapeTable();

// The emoji tag sequences whose tags are shown: those of Unicode's emoji-sequences.txt (15.0,
// RGI_Emoji_Tag_Sequence), which draw the flags of England, Scotland and Wales. Any other
// sequence of U+1F3F4, tags and U+E007F is drawn, where it is drawn at all, as the black flag
// U+1F3F4 alone with its tags unseen, so that its tags could hide a difference between two names;
// they are escaped like any other tag.
constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr std::string_view kFlagSequences[] = {
    "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",  // gbeng
    "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",  // gbsct
    "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F",  // gbwls
};

// A character at text[at] (a byte of 0x80 or more), or a flag's tag sequence, with whether it is
// escaped. A byte of no well-formed sequence is one, escaped.
struct TPiece {
  std::size_t length;
  bool escaped;
};

TPiece PieceAt(std::string_view text, std::size_t at) {
  const TUtf8Char c = DecodeUtf8(text, at);
  if (c.length == 0) return {1, true};
  if (kEscapeTable.Escaped(c.codePoint)) return {c.length, true};
  if (c.codePoint == kBlackFlag) {
    for (const std::string_view sequence : kFlagSequences) {
      if (text.substr(at).starts_with(sequence)) return {sequence.size(), false};
    }
  }
  return {c.length, false};
}

// The bytes that stand for themselves in each style: ASCII that is not escaped, less the
// characters the style writes with a backslash. One look-up a byte, for the runs of them that
// make up most names.
constexpr std::array<bool, 256> PlainBytes(TEscapeStyle style) {
  std::array<bool, 256> plain{};
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    plain[byte] = !kEscapeTable.Escaped(byte) && byte != '\\' &&
                  (style != TEscapeStyle::kShellQuoted || byte != '\'');
  }
  return plain;
}
constexpr auto kPlainToRead = PlainBytes(TEscapeStyle::kDisplay);
constexpr auto kPlainInQuotes = PlainBytes(TEscapeStyle::kShellQuoted);

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(escaped, sizeof escaped);
}

// The escaper, made once for each style so that the run of plain bytes is a look-up in a table
// the compiler knows. What is shown as it is, ASCII or not, is appended a run at a time.
template <TEscapeStyle kStyle>
void AppendEscapedIn(std::string& out, std::string_view raw) {
  constexpr const auto& plain =
      kStyle == TEscapeStyle::kShellQuoted ? kPlainInQuotes : kPlainToRead;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  std::size_t kept = 0;  // where the bytes shown as they are, not yet appended, start
  std::size_t at = 0;
  while (true) {
    // Four bytes a step while all four are plain: a quarter of the branches for most names.
    while (at + 4 <= raw.size() &&
           (plain[byte(at)] & plain[byte(at + 1)] & plain[byte(at + 2)] & plain[byte(at + 3)])) {
      at += 4;
    }
    while (at < raw.size() && plain[byte(at)]) ++at;
    if (at == raw.size()) break;

    const unsigned char lead = byte(at);
    if (lead < 0x80) {
      // ASCII that is not plain is a control, or "\" or (in quotes) "'", the style's own escapes.
      out.append(raw.data() + kept, at - kept);
      if (lead == '\\' || (kStyle == TEscapeStyle::kShellQuoted && lead == '\'')) {
        out += '\\';
        out += static_cast<char>(lead);
      } else {
        AppendHex(out, lead);
      }
      kept = ++at;
      continue;
    }
    const TPiece piece = PieceAt(raw, at);
    if (piece.escaped) {
      out.append(raw.data() + kept, at - kept);
      for (std::size_t i = 0; i < piece.length; ++i) AppendHex(out, byte(at + i));
      kept = at + piece.length;
    }
    at += piece.length;
  }
  out.append(raw.data() + kept, at - kept);
}

}  // namespace

bool MustEscape(char32_t c) { return c < 0x110000 && kEscapeTable.Escaped(c); }

bool IsPlainText(std::string_view raw) {
  for (std::size_t at = 0; at < raw.size();) {
    const auto lead = static_cast<unsigned char>(raw[at]);
    if (lead < 0x80) {
      if (kEscapeTable.Escaped(lead)) return false;
      ++at;
      continue;
    }
    const TPiece piece = PieceAt(raw, at);
    if (piece.escaped) return false;
    at += piece.length;
  }
  return true;
}

// What a shell takes literally in a word, wherever it stands: no glob, expansion, quote, comment,
// history mark, separator or redirection.
constexpr bool IsShellLiteral(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte >= 0x80 || byte == '/' || byte == '.' ||
         byte == '_' || byte == '-' || byte == '+' || byte == ',' || byte == ':' || byte == '@';
}

void AppendEscaped(std::string& out, std::string_view raw, TEscapeStyle style) {
  if (style == TEscapeStyle::kShellQuoted) {
    AppendEscapedIn<TEscapeStyle::kShellQuoted>(out, raw);
  } else {
    AppendEscapedIn<TEscapeStyle::kDisplay>(out, raw);
  }
}

std::string ShellWord(std::string_view raw) {
  std::string word;
  if (!IsPlainText(raw)) {
    word = "$'";
    AppendEscaped(word, raw, TEscapeStyle::kShellQuoted);
    word += '\'';
    return word;
  }
  bool literal = !raw.empty();
  for (const char c : raw) literal = literal && IsShellLiteral(static_cast<unsigned char>(c));
  if (literal) return std::string(raw);
  word = "'";
  for (const char c : raw) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

}  // namespace kestrova
