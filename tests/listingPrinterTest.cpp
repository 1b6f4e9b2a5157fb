// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The listing on paper, offscreen, read back from the PDF with pdftotext: every line once and in
// order, on small pages that wrapped lines break across, each page headed by the path and
// "第 N 页，共 M 页"; the same pages whether printed in slices or all at once; and each page
// painted on its own at another scale, as the preview paints it, holds what the printed page holds.
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "listingPrinter.h"
#include "runCommand.h"
#include "tempTree.h"

namespace {

using kestrova::testing::RunCommand;
using kestrova::testing::TTempTree;

constexpr int kPages = 0;  // pdftotext's whole document

// The text of the PDF, or of its page `page`.
QString PdfText(const TTempTree& scratch, const std::string& pdf, int page = kPages) {
  const std::string range =
      page == kPages ? "" : "-f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
  return QString::fromStdString(
      RunCommand(scratch, "pdftotext", "-layout " + range + "'" + pdf + "' -").out);
}

QString WithoutSpace(QString text) {
  return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The words pdftotext reads on page `page`, each with its box, in points.
struct TWord {
  QString text;
  QRectF box;
};
std::vector<TWord> PdfWords(const TTempTree& scratch, const std::string& pdf, int page) {
  const QString xhtml =
      QString::fromStdString(RunCommand(scratch, "pdftotext",
                                        "-bbox -f " + std::to_string(page) + " -l " +
                                            std::to_string(page) + " '" + pdf + "' -")
                                 .out);
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<TWord> words;
  for (const QRegularExpressionMatch& match : word.globalMatch(xhtml)) {
    words.push_back({match.captured(5),
                     QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                            QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()))});
  }
  return words;
}

// A listing whose every tenth line is long enough to wrap on a small page, often across two of
// them; its text, the lines run together.
std::string FillListing(TLineStore& store) {
  store.Append("/home/user/tree", {kestrova::clBlue, true});
  std::string expected = "/home/user/tree";
  for (int i = 1; i <= 120; ++i) {
    std::string line = "│  ├(" + std::to_string(i) + ")entry-" + std::to_string(i);
    if (i % 10 == 0) {
      for (int word = 0; word < 40; ++word) line += " word-" + std::to_string(word);
    }
    store.Append(line, {i % 3 == 0 ? kestrova::clGreen : kestrova::clRed, false});
    expected += line;
  }
  return expected;
}

// Small pages at 300 dpi.
void SetUpPaper(QPdfWriter& writer) {
  writer.setPageSize(QPageSize(QPageSize::A7));
  writer.setResolution(300);
}

const QFont& ListingFont() {
  static const QFont font(QStringLiteral("Sans Serif"), 8);
  return font;
}

class ListingPrinterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyLineOnceInOrderUnderEachPagesHeader_data();
  void everyLineOnceInOrderUnderEachPagesHeader();
  void aPagePaintedOnItsOwnIsThePrintedPage();
};

void ListingPrinterTest::everyLineOnceInOrderUnderEachPagesHeader_data() {
  QTest::addColumn<bool>("inSlices");
  QTest::newRow("a slice at a time") << true;
  QTest::newRow("all at once") << false;
}

void ListingPrinterTest::everyLineOnceInOrderUnderEachPagesHeader() {
  QFETCH(bool, inSlices);
  TLineStore store;
  const std::string expected = FillListing(store);
  const TTempTree scratch;
  const std::string pdf = scratch.Path("listing.pdf");
  int pages = 0;
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    SetUpPaper(writer);
    TListingPrinter printer(store.Snapshot(0, store.Count()), QStringLiteral("/home/user/tree"),
                            ListingFont(), writer);
    if (inSlices) {
      while (!printer.Paginate(std::chrono::milliseconds(1))) {
      }
      while (!printer.Paint(std::chrono::milliseconds(1))) {
      }
    } else {
      printer.PrintAll();
    }
    QVERIFY(!printer.Failed());
    pages = printer.PageCount();
    QCOMPARE(printer.PagesPainted(), pages);
  }
  QVERIFY(pages > 5);

  QString body;
  for (int page = 1; page <= pages; ++page) {
    const QString text = PdfText(scratch, pdf, page);
    const QString header = text.section('\n', 0, 0);
    QVERIFY2(header.startsWith(QStringLiteral("/home/user/tree")) &&
                 header.endsWith(QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages)),
             qPrintable(header));
    body += text.section('\n', 1);
  }
  // pdftotext breaks the wrapped rows, and reads runs of spaces its own way: the lines are
  // compared without their white space.
  QCOMPARE(WithoutSpace(body), WithoutSpace(QString::fromStdString(expected)));
  QVERIFY(!PdfText(scratch, pdf).contains(QStringLiteral("第 %1 页").arg(pages + 1)));
}

// The preview's way: pages counted for the paper, then each painted onto a painter of another
// device, a PDF at 72 dpi whose painter scales the paper's units down as the preview's does. A
// header drawn in the painter's own font would come out a quarter of its size there. Each page
// holds the words of the printed page, the header's and the lines', in the same order, each at the
// same place and of the same size.
void ListingPrinterTest::aPagePaintedOnItsOwnIsThePrintedPage() {
  TLineStore store;
  FillListing(store);
  const TTempTree scratch;
  const std::string printed = scratch.Path("printed.pdf");
  const std::string preview = scratch.Path("preview.pdf");
  int pages = 0;
  {
    QPdfWriter writer(QString::fromStdString(printed));
    SetUpPaper(writer);
    TListingPrinter printer(store.Snapshot(0, store.Count()), QStringLiteral("/home/user/tree"),
                            ListingFont(), writer);
    printer.PrintAll();
    QVERIFY(!printer.Failed());
    pages = printer.PageCount();
  }
  {
    QPdfWriter paper(QString::fromStdString(scratch.Path("unused.pdf")));
    SetUpPaper(paper);
    TListingPrinter pagesOf(store.Snapshot(0, store.Count()), QStringLiteral("/home/user/tree"),
                            ListingFont(), paper);
    while (!pagesOf.Paginate(std::chrono::milliseconds(1))) {
    }
    QCOMPARE(pagesOf.PageCount(), pages);
    QCOMPARE(pagesOf.Sheet().size(), QSizeF(paper.pageLayout().fullRectPixels(300).size()));
    // The whole sheet is painted, as the preview shows it, margins and all.
    QPdfWriter screen(QString::fromStdString(preview));
    QPageLayout sheet = paper.pageLayout();
    sheet.setMode(QPageLayout::FullPageMode);
    screen.setPageLayout(sheet);
    screen.setResolution(72);
    QPainter painter(&screen);
    for (int page = 0; page < pages; ++page) {
      if (page > 0) QVERIFY(screen.newPage());
      painter.save();
      painter.scale(72.0 / 300, 72.0 / 300);
      painter.translate(-pagesOf.Sheet().topLeft());
      pagesOf.PaintPage(page, painter);
      painter.restore();
    }
  }
  // Within a hundredth of a point, room for rounding alone.
  constexpr qreal kNear = 0.01;
  for (int page = 1; page <= pages; ++page) {
    const std::vector<TWord> shown = PdfWords(scratch, preview, page);
    const std::vector<TWord> expected = PdfWords(scratch, printed, page);
    QCOMPARE(shown.size(), expected.size());
    QString text;
    for (const TWord& word : shown) text += word.text;
    QVERIFY2(text.startsWith(QStringLiteral("/home/user/tree第%1页，共%2页").arg(page).arg(pages)),
             qPrintable(text));
    for (std::size_t at = 0; at < shown.size(); ++at) {
      const QRectF& box = shown[at].box;
      const QRectF& printedBox = expected[at].box;
      QCOMPARE(shown[at].text, expected[at].text);
      QVERIFY2(
          std::abs(box.left() - printedBox.left()) < kNear &&
              std::abs(box.top() - printedBox.top()) < kNear &&
              std::abs(box.right() - printedBox.right()) < kNear &&
              std::abs(box.bottom() - printedBox.bottom()) < kNear,
          qPrintable(QStringLiteral("page %1, %2: (%3, %4, %5, %6) printed at (%7, %8, %9, %10)")
                         .arg(page)
                         .arg(shown[at].text)
                         .arg(box.left())
                         .arg(box.top())
                         .arg(box.right())
                         .arg(box.bottom())
                         .arg(printedBox.left())
                         .arg(printedBox.top())
                         .arg(printedBox.right())
                         .arg(printedBox.bottom())));
    }
  }
}

}  // namespace

QTEST_MAIN(ListingPrinterTest)
#include "listingPrinterTest.moc"
