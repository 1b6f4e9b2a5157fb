// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "characterPolicy.h"

#include <array>

namespace kestrova {
namespace {

struct TRange {
  char32_t first;
  char32_t last;
};

// The characters MustEscape names, in order. The tables below are made from this list, so that it
// stays the only statement of the rule.
constexpr TRange kEscaped[] = {
    {0x0000, 0x001F},  // C0 controls
    {0x007F, 0x009F},  // DEL and C1 controls; U+009B is a CSI that some terminals obey
    {0x061C, 0x061C},  // arabic letter mark
    {0x200B, 0x200B},  // zero width space
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x2029},  // line separator, paragraph separator
    {0x202A, 0x202E},  // embeddings and overrides
    {0x2060, 0x2060},  // word joiner
    {0x2066, 0x2069},  // isolates
    {0xFEFF, 0xFEFF},  // zero width no-break space, the byte order mark
};

constexpr bool InEscapedRange(char32_t c) {
  for (const TRange& range : kEscaped) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

constexpr unsigned char LeadByte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c < 0x800) return static_cast<unsigned char>(0xC0 | (c >> 6));
  if (c < 0x10000) return static_cast<unsigned char>(0xE0 | (c >> 12));
  return static_cast<unsigned char>(0xF0 | (c >> 18));
}

// The lead bytes of the sequences that may have to be escaped: a name's other characters, most of
// any name in a script other than Latin, are copied without a look at the list.
constexpr auto kMayEscape = [] {
  std::array<bool, 256> may{};
  for (const TRange& range : kEscaped) {
    for (unsigned lead = LeadByte(range.first); lead <= LeadByte(range.last); ++lead) {
      may[lead] = true;
    }
  }
  return may;
}();

// The bytes that stand for themselves in each style: ASCII that is not escaped, less the
// characters the style writes with a backslash. One look-up a byte, for the runs of them that
// make up most names.
constexpr std::array<bool, 256> PlainBytes(TEscapeStyle style) {
  std::array<bool, 256> plain{};
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    plain[byte] = !InEscapedRange(byte) && byte != '\\' &&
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
// the compiler knows.
template <TEscapeStyle kStyle>
void AppendEscapedIn(std::string& out, std::string_view raw) {
  constexpr const auto& plain =
      kStyle == TEscapeStyle::kShellQuoted ? kPlainInQuotes : kPlainToRead;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  std::size_t at = 0;
  while (at < raw.size()) {
    // Four bytes a step while all four are plain: a quarter of the branches for most names.
    std::size_t run = at;
    while (run + 4 <= raw.size() && (plain[byte(run)] & plain[byte(run + 1)] &
                                     plain[byte(run + 2)] & plain[byte(run + 3)])) {
      run += 4;
    }
    while (run < raw.size() && plain[byte(run)]) ++run;
    out.append(raw.data() + at, run - at);
    at = run;
    if (at == raw.size()) break;

    const unsigned char lead = byte(at);
    if (lead < 0x80) {
      // ASCII that is not plain is a control, or "\" or (in quotes) "'", the style's own escapes.
      if (lead == '\\' || (kStyle == TEscapeStyle::kShellQuoted && lead == '\'')) {
        out += '\\';
        out += static_cast<char>(lead);
      } else {
        AppendHex(out, lead);
      }
      ++at;
      continue;
    }
    const TUtf8Char c = DecodeUtf8(raw, at);
    if (c.length == 0) {
      AppendHex(out, lead);
      ++at;
    } else if (kMayEscape[lead] && MustEscape(c.codePoint)) {
      for (std::size_t i = 0; i < c.length; ++i) AppendHex(out, byte(at + i));
      at += c.length;
    } else {
      out.append(raw.data() + at, c.length);
      at += c.length;
    }
  }
}

}  // namespace

bool MustEscape(char32_t c) { return InEscapedRange(c); }

bool IsPlainText(std::string_view raw) {
  for (std::size_t at = 0; at < raw.size();) {
    const TUtf8Char c = DecodeUtf8(raw, at);
    if (c.length == 0 || MustEscape(c.codePoint)) return false;
    at += c.length;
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
