// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The listing as a document, read back as a reader of each format reads it: HTML by Qt's rich
// text, RTF through unrtf (to HTML, then the same) and LibreOffice, text as lines. Each must give
// back the lines the walk wrote, in their colours and weights, and the saved HTML and RTF their
// text byte for byte, on a tree of hostile names and on text that trips each format's own
// escaping.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "documentSinks.h"
#include "hostileTree.h"
#include "outputDirTree.h"
#include "recordingSink.h"
#include "runCommand.h"
#include "statusRecorder.h"
#include "tempTree.h"

namespace kestrova {

void PrintTo(const TRecordedLine& line, std::ostream* out) {
  *out << "{\"" << line.text << "\", #" << int(line.color.red) << "," << int(line.color.green)
       << "," << int(line.color.blue) << (line.bold ? ", bold}" : "}");
}

namespace testing {
namespace {

// Lines as Qt's rich text reads them from `html`: a block, or a <br> within one, starts a line.
// A line takes the look of its first fragment; an empty one has none. Hard spaces stay U+00A0.
std::vector<TRecordedLine> LinesOfHtml(const std::string& html) {
  QTextDocument document;
  document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
  std::vector<TRecordedLine> lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    lines.push_back({});
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QColor color = fragment.charFormat().foreground().color();
      const QStringList parts = fragment.text().split(QChar(QChar::LineSeparator));
      for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) lines.push_back({});
        if (parts[i].isEmpty()) continue;
        TRecordedLine& line = lines.back();
        if (line.text.empty()) {
          line.color = {static_cast<std::uint8_t>(color.red()),
                        static_cast<std::uint8_t>(color.green()),
                        static_cast<std::uint8_t>(color.blue())};
          line.bold = fragment.charFormat().fontWeight() >= QFont::Bold;
        }
        line.text += parts[i].toStdString();
      }
    }
  }
  return lines;
}

// The text of an HTML page as Qt's rich text holds it, lines joined by line feeds. toRawText, not
// toPlainText, which would give a hard space back as a space.
std::string TextOfHtml(const std::string& html) {
  QTextDocument document;
  document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
  return document.toRawText()
      .replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'))
      .replace(QChar(QChar::LineSeparator), QLatin1Char('\n'))
      .toStdString();
}

// An empty line's look cannot be read back: it is compared by its text alone.
std::vector<TRecordedLine> WithEmptyLinesPlain(std::vector<TRecordedLine> lines) {
  for (TRecordedLine& line : lines) {
    if (line.text.empty()) line = {};
  }
  return lines;
}

std::string Written(TDocumentFormat format, const std::function<void(TOutputSink&)>& write) {
  std::string bytes;
  {
    TStringOutput out(bytes);
    const auto document = MakeDocumentSink(format, out, {.title = "title {\\} <b>&"});
    write(*document);
    document->Finish();
  }
  return bytes;
}

// unrtf's HTML of an RTF document, without the line feeds it ends with, which Qt's rich text
// would read as a space at the end of the last line.
std::string UnrtfHtml(const std::string& rtf) {
  const TTempTree scratch;
  std::ofstream(scratch.Path("in.rtf"), std::ios::binary) << rtf;
  TRun run = RunCommand(scratch, "unrtf", "--html '" + scratch.Path("in.rtf") + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  while (!run.out.empty() && (run.out.back() == '\n' || run.out.back() == ' ')) run.out.pop_back();
  return run.out;
}

// unrtf's HTML has a run's spaces as spaces and &#32;, which HTML folds into one: its lines are
// compared by their words (their spaces through LibreOffice, below), and a line of none by its
// look neither.
std::vector<TRecordedLine> ByTheirWords(std::vector<TRecordedLine> lines) {
  for (TRecordedLine& line : lines) {
    std::istringstream in(line.text);
    std::string words;
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    line.text = words;
    if (words.empty()) line = {};
  }
  return lines;
}

// What LibreOffice Writer makes of an RTF document, converted with `filter` to a file ending in
// `extension`.
std::string LibreOfficeConverted(const std::string& rtf, const std::string& filter,
                                 const std::string& extension) {
  // One profile for the whole run: Writer's first start in a profile is the slow one.
  static const TTempTree profile;
  const TTempTree scratch;
  std::ofstream(scratch.Path("in.rtf"), std::ios::binary) << rtf;
  const TRun run =
      RunCommand(scratch, "timeout",
                 "300 soffice -env:UserInstallation=file://" + profile.Root() +
                     " --headless --norestore --convert-to '" + filter + "' --outdir '" +
                     scratch.Root() + "' '" + scratch.Path("in.rtf") + "'");
  std::string converted = ReadAll(scratch.Path("in." + extension));
  EXPECT_FALSE(converted.empty()) << "LibreOffice (soffice) did not convert the document: "
                                  << run.err;
  return converted;
}

// The text of an RTF document as LibreOffice Writer reads it, through its export to UTF-8 text,
// without the byte order mark that the export starts with.
std::string LibreOfficeText(const std::string& rtf) {
  std::string text = LibreOfficeConverted(rtf, "txt:Text (encoded):UTF8,LF", "txt");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

struct TSource {
  const char* name;
  std::function<void(TOutputSink&)> write;
};

void PrintTo(const TSource& source, std::ostream* out) { *out << source.name; }

// Lines whose look the three formats must each keep: leading spaces and runs of them, each
// format's own marks, characters past U+FFFF (a surrogate pair in RTF), an empty line, weight
// changing with colour and without it, and a line of hundreds of kilobytes once escaped.
void AwkwardLines(TOutputSink& sink) {
  const std::vector<TRecordedLine> lines = {
      {"  two leading, then   three", clBlue, true},
      {"<b>&amp;\"x\"</b>", clGreen, false},
      {"{\\rtf1 \\par} \\'41 \\u65?", clGreen, true},
      {"", clRed, false},
      {"😀 名字 \xD7\x90 ok", clRed, false},
      {" ", clRed, true},
      // Longer than the blocks output is gathered in.
      {std::string(70'000, 'x') + "  " + std::string(70'000, '<'), clBlue, false},
  };
  for (const TRecordedLine& line : lines) {
    sink.SetColor(line.color);
    sink.SetBold(line.bold);
    sink.AddLine(line.text);
  }
}

// The hostile tree, made once for every case and removed at exit.
std::string HostileTree() {
  static const TTempTree tree;
  static const bool built = (BuildHostileTree(tree, "hostile"), true);
  return built ? tree.Path("hostile") : std::string();
}

void ExpectSameLines(const std::vector<TRecordedLine>& read,
                     const std::vector<TRecordedLine>& written) {
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], written[i]) << "line " << i;
}

class DocumentsTest : public ::testing::TestWithParam<TSource> {
 protected:
  std::vector<TRecordedLine> Expected() const {
    TRecordingSink expected;
    GetParam().write(expected);
    return WithEmptyLinesPlain(expected.Lines());
  }
};

TEST_P(DocumentsTest, HtmlReadsBackAsTheLines) {
  ExpectSameLines(LinesOfHtml(Written(TDocumentFormat::kHtml, GetParam().write)), Expected());
}

TEST_P(DocumentsTest, RtfThroughUnrtfReadsBackAsTheLines) {
  const std::string rtf = Written(TDocumentFormat::kRtf, GetParam().write);
  // 7-bit throughout, with no raw control character but the line feeds between paragraphs.
  for (const char c : rtf) {
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  }
  ExpectSameLines(ByTheirWords(LinesOfHtml(UnrtfHtml(rtf))), ByTheirWords(Expected()));
}

TEST_P(DocumentsTest, TextIsTheLinesEachEndedByALineFeed) {
  std::string expected;
  for (const TRecordedLine& line : Expected()) expected += line.text + "\n";
  EXPECT_EQ(Written(TDocumentFormat::kText, GetParam().write), expected);
}

// What a reader copies out of the saved HTML and RTF is the listing's text, byte for byte: plain
// spaces where the listing has them, never hard ones.
TEST_P(DocumentsTest, HtmlAndRtfTextIsTheListingsText) {
  const std::string text = Written(TDocumentFormat::kText, GetParam().write);
  EXPECT_EQ(TextOfHtml(Written(TDocumentFormat::kHtml, GetParam().write)) + "\n", text);
  EXPECT_EQ(LibreOfficeText(Written(TDocumentFormat::kRtf, GetParam().write)), text);
}

// The title, a folder's path, is text like the lines: read back, it is what was given, whatever
// marks it holds.
TEST(HtmlDocumentTest, TitleReadsBackAsGiven) {
  for (const std::string title :
       {"title {\\} <b>&", "</title><script>alert(1)</script>", "a&amp;b\"c\"", "x<!--y"}) {
    std::string bytes;
    {
      TStringOutput out(bytes);
      THtmlDocument document(out, title);
      document.Finish();
    }
    QTextDocument read;
    read.setHtml(QString::fromStdString(bytes));
    EXPECT_EQ(read.metaInformation(QTextDocument::DocumentTitle).toStdString(), title) << bytes;
  }
}

// A page that says it is Chinese, in a font list that reaches a Chinese face installed here, as
// saved and as copied.
TEST(HtmlDocumentTest, SaysItIsChineseInAChineseFont) {
  for (const auto spaces : {THtmlDocument::TSpaces::kPlain, THtmlDocument::TSpaces::kHard}) {
    std::string bytes;
    {
      TStringOutput out(bytes);
      THtmlDocument document(out, "/home/me/项目", spaces);
      document.AddLine("├文件夹1：[文档]");
      document.Finish();
    }
    EXPECT_TRUE(bytes.starts_with("<!DOCTYPE html><html lang=\"zh-CN\">")) << bytes;
    const std::size_t from = bytes.find("font-family:");
    ASSERT_NE(from, std::string::npos) << bytes;
    const std::size_t to = bytes.find_first_of(";\"", from);
    const QStringList families =
        QString::fromStdString(bytes.substr(from + 12, to - from - 12)).split(',');
    const auto chinese = std::find_if(families.begin(), families.end(), [](QString family) {
      family.remove('\'');
      return QFontDatabase::families().contains(family) &&
             QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
    });
    EXPECT_NE(chinese, families.end()) << bytes;
  }
}

// LibreOffice Writer sets the RTF's Chinese in the Chinese font it names: its PDF of it holds sans
// serif faces alone, where a document that did not say what it is got "文件夹" and "："
// in a serif Japanese fallback beside sans serif Latin.
TEST(RtfDocumentTest, LibreOfficeSetsItsChineseInAChineseFont) {
  std::string rtf;
  {
    TStringOutput out(rtf);
    TRtfDocument document(out, {.title = "/home/me/项目"});
    document.SetColor(clGreen);
    document.AddLine("├文件夹1：[说明]");
    document.SetColor(clRed);
    document.AddLine("│  ├(1)readme.txt");
    document.Finish();
  }
  const TTempTree scratch;
  std::ofstream(scratch.Path("out.pdf"), std::ios::binary)
      << LibreOfficeConverted(rtf, "pdf", "pdf");
  const TRun fonts = RunCommand(scratch, "pdffonts", "'" + scratch.Path("out.pdf") + "'");
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  EXPECT_EQ(fonts.out.find("Serif"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("SansCJK"), std::string::npos) << fonts.out;
}

INSTANTIATE_TEST_SUITE_P(Sources, DocumentsTest,
                         ::testing::Values(TSource{"hostile_tree",
                                                   [](TOutputSink& sink) {
                                                     TStatusRecorder status;
                                                     RunOutputCommand(HostileTree(), sink, status);
                                                   }},
                                           TSource{"awkward_text", AwkwardLines}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing
}  // namespace kestrova

int main(int argc, char** argv) {
  // Qt's rich text needs an application for its fonts; no display, even when only the tests are
  // being listed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
