// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How raw bytes are read as UTF-8, and which characters are never shown as they are. Everything
// that shows a name goes through here: the listing and the terminal, the pane's columns, the
// folder tree, the path field and the path copied as text.
namespace kestrova {

// A well-formed UTF-8 sequence: its code point and its length in bytes. Length 0 stands for none.
struct TUtf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// The well-formed sequence that starts at text[at] (at < text.size()), or length 0 where the
// bytes there start none: a continuation byte, a byte that never leads (C0, C1, F5 to FF), an
// overlong form, a surrogate, a code point past U+10FFFF, or a sequence cut short. Each such byte
// then stands on its own; where the next well-formed sequence starts is found by asking again one
// byte on.
inline TUtf8Char DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // The lead byte gives the length; the second byte's range is narrowed where the lead alone
  // would let through an overlong form (E0, F0), a surrogate (ED) or past U+10FFFF (F4).
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  const unsigned second = byte(1);
  if (second < low || second > high) return {};
  char32_t codePoint = ((lead & (0x7Fu >> length)) << 6) | (second & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned next = byte(i);
    if ((next & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length};
}

// Characters that are valid but never shown as they are, since they would make a name read as
// something else:
// - the controls (C0, DEL, C1), which break a line or drive a terminal;
// - the line and paragraph separators U+2028 and U+2029, which break a line where text is drawn;
// - every Default_Ignorable_Code_Point of Unicode: characters that draw nothing where they are not
//   understood (U+200B, U+2060 to U+2064, U+FEFF, the soft hyphen U+00AD, the Mongolian vowel
//   separator U+180E, the tag characters U+E0000 to U+E0FFF), fillers that draw a blank (U+115F,
//   U+1160, U+3164, U+FFA0), and the bidirectional formatting characters (U+061C, U+200E, U+200F,
//   U+202A to U+202E, U+2066 to U+2069), which reorder what follows them; two different names
//   would otherwise look the same, or one would pass for another.
// Of those, what scripts and emoji need is shown: the joiners U+200C and U+200D and the variation
// selectors (U+180B to U+180D, U+180F, U+FE00 to U+FE0F, U+E0100 to U+E01EF). The tag characters
// U+E0020 to U+E007F are escaped here, as a character alone; text keeps them inside the emoji tag
// sequences that draw a flag of their own (IsPlainText, AppendEscaped).
bool MustEscape(char32_t c);

// Whether `raw` is well-formed UTF-8 with no character that must be escaped, the tags of a flag's
// emoji tag sequence aside.
bool IsPlainText(std::string_view raw);

enum class TEscapeStyle {
  kDisplay,      // text to read: a name's own "\" is written "\\"
  kShellQuoted,  // the inside of the shell's $'...' quoting: "\" as "\\" and "'" as "\'"
};

// Appends `raw` as text that reads as what it is: well-formed UTF-8 is kept; every character that
// must be escaped (but the tags of a flag's emoji tag sequence, which draws a flag of its own:
// England, Scotland, Wales), and every byte that is not part of a well-formed sequence, is
// written byte by byte as \xHH with upper-case hex digits, and a backslash as "\\", so that no
// escape can be faked. The shell's $'...' reads the result back as the same bytes.
void AppendEscaped(std::string& out, std::string_view raw,
                   TEscapeStyle style = TEscapeStyle::kDisplay);

// `raw` as one word of a shell (bash, zsh, a POSIX sh) that reads back as its exact bytes and runs
// or expands nothing: as it is where it is made of letters, digits, "/._-+,:@" and characters
// outside ASCII alone; where it holds something the listing escapes, in $'...' with the listing's
// escapes, so that no invisible or reordering character is ever handed over raw; otherwise in
// '...', with a quote as '\''.
std::string ShellWord(std::string_view raw);

}  // namespace kestrova
