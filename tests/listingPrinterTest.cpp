// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The listing on paper, offscreen, read back from the PDF with pdftotext: every line once and in
// order, on small pages that wrapped lines break across, each page headed by the path and
// "第 N 页，共 M 页"; and the same pages whether printed in slices or all at once.
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>
#include <string>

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

class ListingPrinterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyLineOnceInOrderUnderEachPagesHeader_data();
  void everyLineOnceInOrderUnderEachPagesHeader();
};

void ListingPrinterTest::everyLineOnceInOrderUnderEachPagesHeader_data() {
  QTest::addColumn<bool>("inSlices");
  QTest::newRow("a slice at a time") << true;
  QTest::newRow("all at once, as for the preview") << false;
}

void ListingPrinterTest::everyLineOnceInOrderUnderEachPagesHeader() {
  QFETCH(bool, inSlices);
  TLineStore store;
  store.Append("/home/user/tree", {kestrova::clBlue, true});
  std::string expected = "/home/user/tree";
  for (int i = 1; i <= 120; ++i) {
    // Every tenth line is long enough to wrap on a small page, often across two of them.
    std::string line = "│  ├(" + std::to_string(i) + ")entry-" + std::to_string(i);
    if (i % 10 == 0) {
      for (int word = 0; word < 40; ++word) line += " word-" + std::to_string(word);
    }
    store.Append(line, {i % 3 == 0 ? kestrova::clGreen : kestrova::clRed, false});
    expected += line;
  }
  const TTempTree scratch;
  const std::string pdf = scratch.Path("listing.pdf");
  int pages = 0;
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setPageSize(QPageSize(QPageSize::A7));
    writer.setResolution(300);
    TListingPrinter printer(store.Snapshot(0, store.Count()), QStringLiteral("/home/user/tree"),
                            QFont(QStringLiteral("Sans Serif"), 8), writer);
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

}  // namespace

QTEST_MAIN(ListingPrinterTest)
#include "listingPrinterTest.moc"
