// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byteOutput.h"
#include "folderNotes.h"
#include "outputSink.h"

// The listing as a document: plain text, HTML or RTF, written as the lines come to a byte output,
// so that neither a walk nor a pane of millions of lines is ever held as one string. kestrova-list
// streams its walk through these; the window replays its lines into the same ones to save them,
// and its clipboard makes its text and HTML with them.
namespace kestrova {

// JSON is written by jsonDocument.h.
enum class TDocumentFormat { kText, kHtml, kRtf, kJson };

// "text", "html", "rtf" or "json"; nothing for any other name.
std::optional<TDocumentFormat> DocumentFormatNamed(std::string_view name);
// The file name ending the format is known by: "txt", "html", "rtf", "json".
std::string_view DocumentExtension(TDocumentFormat format);

struct TDocumentInfo {
  // What the document is the listing of, as shown: the title of an HTML or RTF document.
  std::string title;
  // Every colour its lines are drawn in; RTF declares them before the first line.
  std::vector<TColor> colors = {clBlue, clGreen, clRed};
  // What the directory search said of the folders it could not read whole, which JSON tells.
  std::vector<TFolderNote> folderNotes = {};
};

// A document written line by line. Its beginning is written when it is made, its end by Finish;
// what is in between follows TOutputSink. A document cannot take lines back: Clear does nothing,
// and the Output command only ever clears before its first line. Failures of the output are
// thrown by whichever call hands it a block.
class TDocumentSink : public TOutputSink {
 public:
  void Clear() override {}
  void SetBold(bool bold) override { bold_ = bold; }
  void SetColor(TColor color) override { color_ = color; }
  // Writes the end of the document; the output is flushed by its owner.
  virtual void Finish() = 0;

 protected:
  TColor color_;
  bool bold_ = false;
};

// UTF-8 text, the lines exactly as shown, without colour or weight. Each line ends with a line
// feed, as a text file's do; or, for a piece of text such as a copy, only the lines before the
// last do.
class TTextDocument final : public TDocumentSink {
 public:
  enum class TLineEnds { kEveryLine, kBetweenLines };

  explicit TTextDocument(TByteOutput& out, TLineEnds ends = TLineEnds::kEveryLine)
      : out_(out), ends_(ends) {}
  void AddLine(std::string_view text) override;
  void Finish() override {}

 private:
  TByteOutput& out_;
  TLineEnds ends_;
  bool first_ = true;
};

// One standalone UTF-8 HTML page in Chinese (lang="zh-CN", its fonts Chinese sans serif ones
// first): each line a span in its colour and weight. Names stay text, never markup; runs of
// spaces keep their width, in one of two ways.
class THtmlDocument final : public TDocumentSink {
 public:
  enum class TSpaces {
    // For browsers: spaces and line breaks as they are, kept by the page's style
    // (white-space: pre-wrap), so that the page's text is the listing's, byte for byte.
    kPlain,
    // For word processors, which fold runs of spaces and line feeds whatever the style says:
    // lines broken by <br>, and each space that starts a line or follows a space a hard one.
    kHard,
  };

  THtmlDocument(TByteOutput& out, std::string_view title, TSpaces spaces = TSpaces::kPlain);
  void AddLine(std::string_view text) override;
  void Finish() override;

 private:
  void StartSpan();

  TByteOutput& out_;
  TSpaces spaces_;
  bool first_ = true;
  std::string span_;  // the current attributes' opening tag
  TColor spanColor_;
  bool spanBold_ = false;
};

// RTF in Chinese (its language zh-CN, a Chinese font for the East Asian characters), one
// paragraph a line in its colour and weight, its spaces plain ones (never hard spaces),
// those of a run written so that readers keep them as they are. The text is 7-bit: every character
// outside ASCII is a Unicode escape (a pair of them beyond the Basic Multilingual Plane), and a
// byte that is not UTF-8 is U+FFFD. A colour not in the document's table is a fault of the caller's
// and throws std::invalid_argument.
class TRtfDocument final : public TDocumentSink {
 public:
  TRtfDocument(TByteOutput& out, const TDocumentInfo& info);
  void AddLine(std::string_view text) override;
  void Finish() override;

 private:
  TByteOutput& out_;
  std::vector<TColor> colors_;
  bool first_ = true;
};

std::unique_ptr<TDocumentSink> MakeDocumentSink(TDocumentFormat format, TByteOutput& out,
                                                const TDocumentInfo& info = {});

}  // namespace kestrova
