// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "documentSinks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "characterPolicy.h"
#include "jsonDocument.h"

namespace kestrova {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";

// What each byte becomes in HTML; empty for the bytes that stay as they are.
constexpr std::array<std::string_view, 256> HtmlEscapeTable() {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&quot;";
  table[' '] = "&nbsp;";
  return table;
}
constexpr std::array<std::string_view, 256> kHtmlEscapes = HtmlEscapeTable();
// Whether a byte may need its escape, as a byte apiece: the test made for every byte of a listing.
constexpr std::array<bool, 256> HtmlSpecialTable() {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = !kHtmlEscapes[c].empty();
  return table;
}
constexpr std::array<bool, 256> kHtmlSpecial = HtmlSpecialTable();

// Whether a reader that folds runs of spaces into one would drop the space at text[i]: one that
// starts the text or follows a space. The listing's indentation is made of such runs.
bool IsFoldedSpace(std::string_view text, std::size_t i) { return i == 0 || text[i - 1] == ' '; }

// Writes `text` as HTML text; with `keepSpaces`, with hard spaces where IsFoldedSpace says. Bytes
// that need nothing are put a run at a time.
void PutHtmlText(TByteOutput& out, std::string_view text, bool keepSpaces) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kHtmlSpecial[c]) continue;
    if (c == ' ' && !(keepSpaces && IsFoldedSpace(text, i))) continue;
    out.Put(text.substr(run, i - run));
    out.Put(kHtmlEscapes[c]);
    run = i + 1;
  }
  out.Put(text.substr(run));
}

// Chinese text in a Chinese face wherever the reader has one: the common ones of Linux, Windows
// and macOS, then whatever sans serif the reader takes for the page's language.
constexpr std::string_view kHtmlFonts =
    "'Noto Sans CJK SC','Source Han Sans SC','WenQuanYi Micro Hei','Microsoft YaHei',"
    "'PingFang SC',sans-serif";

// Nothing after the last line, not even a line feed at the end of the file: Qt's rich text, for
// one, takes white space anywhere after it for a space at the end of the last line.
constexpr std::string_view kHtmlTail = "</div></body></html>";

// Writes `text` as RTF text: ASCII as it is but for the three marks RTF gives meaning to; every
// other character as \uN (N a signed 16-bit number, a surrogate pair past U+FFFF) followed by
// \'3f, a "?" for readers that know no Unicode, written as a control symbol so that no reader can
// take it for part of the text after it. Controls are escaped too, so that none is ever raw in
// the file. Spaces stay spaces, never hard ones; but where IsFoldedSpace says, a space is the
// same escape of itself, \u32\'20: readers take that as one space, where some fold a run of
// literal ones (unrtf) or give each a six-per-em space before it (LibreOffice Writer), and the
// text read back would no longer be the listing's.
void PutRtfText(TByteOutput& out, std::string_view text) {
  const auto putUnit = [&out](std::uint32_t unit) {
    out.Put("\\u");
    out.Put(std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit))));
    out.Put("\\'3f");
  };
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}' &&
        !(c == ' ' && IsFoldedSpace(text, i))) {
      ++i;
      continue;
    }
    out.Put(text.substr(run, i - run));
    if (c == ' ') {
      out.Put("\\u32\\'20");
      ++i;
    } else if (c == '\\' || c == '{' || c == '}') {
      out.Put('\\');
      out.Put(static_cast<char>(c));
      ++i;
    } else {
      const TUtf8Char decoded = DecodeUtf8(text, i);
      const char32_t code = decoded.length == 0 ? U'\uFFFD' : decoded.codePoint;
      if (code > 0xFFFF) {
        putUnit(0xD800 + ((code - 0x10000) >> 10));
        putUnit(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        putUnit(code);
      }
      i += std::max<std::size_t>(decoded.length, 1);
    }
    run = i;
  }
  out.Put(text.substr(run));
}

}  // namespace

std::optional<TDocumentFormat> DocumentFormatNamed(std::string_view name) {
  if (name == "text") return TDocumentFormat::kText;
  if (name == "html") return TDocumentFormat::kHtml;
  if (name == "rtf") return TDocumentFormat::kRtf;
  if (name == "json") return TDocumentFormat::kJson;
  return std::nullopt;
}

std::string_view DocumentExtension(TDocumentFormat format) {
  switch (format) {
    case TDocumentFormat::kText:
      return "txt";
    case TDocumentFormat::kHtml:
      return "html";
    case TDocumentFormat::kRtf:
      return "rtf";
    case TDocumentFormat::kJson:
      return "json";
  }
  return {};
}

void TTextDocument::AddLine(std::string_view text) {
  if (ends_ == TLineEnds::kBetweenLines && !first_) out_.Put('\n');
  out_.Put(text);
  if (ends_ == TLineEnds::kEveryLine) out_.Put('\n');
  first_ = false;
}

THtmlDocument::THtmlDocument(TByteOutput& out, std::string_view title, TSpaces spaces)
    : out_(out), spaces_(spaces) {
  out_.Put("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">");
  if (!title.empty()) {
    out_.Put("<title>");
    PutHtmlText(out_, title, false);
    out_.Put("</title>");
  }
  // Under pre-wrap the line feed after the opening tag would be an empty first line.
  out_.Put("</head><body><div style=\"font-family:");
  out_.Put(kHtmlFonts);
  out_.Put(spaces_ == TSpaces::kPlain ? ";white-space:pre-wrap\">" : "\">\n");
}

void THtmlDocument::StartSpan() {
  span_ = "<span style=\"color:#";
  for (const std::uint8_t part : {color_.red, color_.green, color_.blue}) {
    span_ += kHex[part >> 4];
    span_ += kHex[part & 15];
  }
  if (bold_) span_ += ";font-weight:bold";
  span_ += "\">";
  spanColor_ = color_;
  spanBold_ = bold_;
}

void THtmlDocument::AddLine(std::string_view text) {
  if (!first_) out_.Put(spaces_ == TSpaces::kPlain ? "\n" : "<br>\n");
  if (span_.empty() || spanColor_ != color_ || spanBold_ != bold_) StartSpan();
  out_.Put(span_);
  PutHtmlText(out_, text, spaces_ == TSpaces::kHard);
  out_.Put("</span>");
  first_ = false;
}

void THtmlDocument::Finish() { out_.Put(kHtmlTail); }

TRtfDocument::TRtfDocument(TByteOutput& out, const TDocumentInfo& info)
    : out_(out), colors_(info.colors) {
  // \uc1: each Unicode escape is followed by one character for readers that know none. The text
  // is Chinese (\lang2052, and \langfe2052 for the East Asian characters), so that word
  // processors take Chinese forms and a Chinese font for it: font 1, a GB2312 one (\fcharset134),
  // for double-byte characters (\dbch), and by default (\stshfdbch); font 0 for the rest.
  out_.Put(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\stshfdbch1\\deflang2052\\deflangfe2052\\uc1\n"
      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Sans Serif;}"
      "{\\f1\\fnil\\fcharset134 Noto Sans CJK SC{\\*\\falt Microsoft YaHei};}}\n");
  out_.Put("{\\colortbl;");
  for (const TColor& color : colors_) {
    out_.Put("\\red" + std::to_string(color.red) + "\\green" + std::to_string(color.green) +
             "\\blue" + std::to_string(color.blue) + ";");
  }
  out_.Put("}\n");
  if (!info.title.empty()) {
    out_.Put("{\\info{\\title ");
    PutRtfText(out_, info.title);
    out_.Put("}}\n");
  }
  out_.Put("\\pard\\plain\\lang2052\\langfe2052\\loch\\f0\\hich\\f0\\dbch\\f1\\fs20\n");
}

void TRtfDocument::AddLine(std::string_view text) {
  const auto found = std::find(colors_.begin(), colors_.end(), color_);
  if (found == colors_.end()) throw std::invalid_argument("a colour the document did not declare");
  if (!first_) out_.Put("\\par\n");
  // Colour 0 is the reader's default; the table's own start at 1. The space ends the control
  // words, so that a line's own first space is kept.
  out_.Put("{\\cf" + std::to_string(found - colors_.begin() + 1) + (bold_ ? "\\b " : " "));
  PutRtfText(out_, text);
  out_.Put('}');
  first_ = false;
}

void TRtfDocument::Finish() { out_.Put("\n}\n"); }

std::unique_ptr<TDocumentSink> MakeDocumentSink(TDocumentFormat format, TByteOutput& out,
                                                const TDocumentInfo& info) {
  switch (format) {
    case TDocumentFormat::kText:
      return std::make_unique<TTextDocument>(out);
    case TDocumentFormat::kHtml:
      return std::make_unique<THtmlDocument>(out, info.title);
    case TDocumentFormat::kRtf:
      return std::make_unique<TRtfDocument>(out, info);
    case TDocumentFormat::kJson:
      return std::make_unique<TJsonDocument>(out,
                                             TJsonDocument::TOptions{.notes = info.folderNotes});
  }
  throw std::invalid_argument("no such document format");
}

}  // namespace kestrova
