// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The layout cache, offscreen: a wrapped line's rows hung under the name, the first line from
// which a line fits at the foot, a view that lines appended below leave standing, and layouts
// made again for new fonts, a new width or new lines.
#include <QFont>
#include <QFontMetricsF>
#include <QTest>
#include <string>
#include <vector>

#include "layoutCache.h"
#include "utf8Text.h"

namespace {

constexpr qreal kMargin = 3;
constexpr qreal kWidth = 300;

QString Words(int count) {
  QString words;
  for (int i = 0; i < count; ++i) words += QStringLiteral("report-%1 ").arg(i);
  return words.trimmed();
}

class LayoutCacheTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void wrappedRowsHangUnderTheName_data();
  void wrappedRowsHangUnderTheName();
  void linesRunLeftToRight_data();
  void linesRunLeftToRight();
  void firstFittingEndsTheViewWithThatLine_data();
  void firstFittingEndsTheViewWithThatLine();
  void linesAppendedLeaveAFilledViewStanding();
  void longLinesAreKeptWithinABudget();
  void newFontsWidthOrLinesLayOutAgain();

 private:
  static constexpr std::size_t kWrapped = 3;  // the line of Fill that wraps
  void Fill();
  void SetAreaHeight(qreal height) { cache_.SetArea({kMargin, kMargin, kWidth, height}); }

  QFont regular_{QStringLiteral("Sans Serif"), 8};
  QFont bold_;
  TLineStore lines_;
  TLayoutCache cache_{lines_};
};

void LayoutCacheTest::init() {
  lines_.Clear();
  cache_.Reset();
  bold_ = regular_;
  bold_.setBold(true);
  cache_.SetFonts(regular_, bold_);
  SetAreaHeight(400);
}

void LayoutCacheTest::Fill() {
  lines_.Append("/home/me/project", {kestrova::clBlue, true});
  lines_.Append("├文件夹1：[docs]", {kestrova::clGreen, true});
  lines_.Append("│  ├(1)a.txt", {kestrova::clRed, false});
  lines_.Append(("│  ├(2)" + Words(12)).toStdString(), {kestrova::clRed, false});
  for (int i = 0; i < 40; ++i) {
    lines_.Append("│  ├(" + std::to_string(i + 3) + ")b.txt", {kestrova::clRed, false});
  }
}

// The rows after the first start where the name does, after the marks and number, which the first
// row keeps; the heading's after the width of "├"; never past half the width.
void LayoutCacheTest::wrappedRowsHangUnderTheName_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("hungAfter");  // what the indent is as wide as
  QTest::addColumn<bool>("halfTheWidth");
  QTest::newRow("file") << QStringLiteral("│  ├(12)") + Words(12) << QStringLiteral("│  ├(12)")
                        << false;
  QTest::newRow("folder") << QStringLiteral("├文件夹3：[") + Words(12) + QStringLiteral("]")
                          << QStringLiteral("├文件夹3：[") << false;
  QTest::newRow("heading") << QStringLiteral("/") + Words(12).replace(u' ', u'/')
                           << QStringLiteral("├") << false;
  // Broken at a word, the first row would end within the indent and leave the entry's mark under
  // the rows above: the line breaks within the name instead.
  QTest::newRow("a first word too long for the first row")
      << QStringLiteral("│  │  ├(7)") + QStringLiteral("x").repeated(120) + QStringLiteral(" ") +
             Words(4)
      << QStringLiteral("│  │  ├(7)") << false;
  QTest::newRow("deep in the tree")
      << QStringLiteral("│  ").repeated(20) + QStringLiteral("├(1)") + Words(12) << QString()
      << true;
}

void LayoutCacheTest::wrappedRowsHangUnderTheName() {
  QFETCH(QString, line);
  QFETCH(QString, hungAfter);
  QFETCH(bool, halfTheWidth);
  lines_.Append(line.toStdString(), {kestrova::clRed, false});
  const QTextLayout& layout = cache_.Layout(0);
  QVERIFY(layout.lineCount() >= 3);
  QCOMPARE(layout.lineAt(0).x(), 0.0);
  QVERIFY(layout.lineAt(0).textLength() > hungAfter.size());
  const qreal indent =
      halfTheWidth ? kWidth / 2 : QFontMetricsF(regular_).horizontalAdvance(hungAfter);
  for (int row = 1; row < layout.lineCount(); ++row) {
    QCOMPARE(layout.lineAt(row).x(), indent);
    QVERIFY(layout.lineAt(row).x() + layout.lineAt(row).width() <= kWidth);
    QCOMPARE(layout.lineAt(row).y(), layout.lineAt(row - 1).y() + layout.lineAt(row - 1).height());
  }
  QCOMPARE(cache_.Height(0), layout.lineAt(layout.lineCount() - 1).y() +
                                 layout.lineAt(layout.lineCount() - 1).height());
}

// A name in a right-to-left script keeps the line left to right: the tree, the marks and the
// number stand at the left in their order, the name to their right, read in its own direction.
void LayoutCacheTest::linesRunLeftToRight_data() {
  QTest::addColumn<QString>("marks");
  QTest::addColumn<QString>("name");
  QTest::newRow("heading") << QStringLiteral("/tmp/") << QStringLiteral("שלום/עולם");
  QTest::newRow("file") << QStringLiteral("│  ├(1)") << QStringLiteral("שלום 12.txt");
  QTest::newRow("folder") << QStringLiteral("├文件夹1：[") << QStringLiteral("مرحبا]");
  QTest::newRow("mixed") << QStringLiteral("│  │  ├(3)") << QStringLiteral("עברית abc עוד");
}

void LayoutCacheTest::linesRunLeftToRight() {
  QFETCH(QString, marks);
  QFETCH(QString, name);
  lines_.Append((marks + name).toStdString(), {kestrova::clRed, false});
  const QTextLine row = cache_.Layout(0).lineAt(0);
  QCOMPARE(row.cursorToX(0), 0.0);
  for (int column = 1; column <= marks.size(); ++column) {
    QVERIFY2(row.cursorToX(column) > row.cursorToX(column - 1),
             qPrintable(QString::number(column)));
  }
  for (int column = marks.size() + 1; column <= marks.size() + name.size(); ++column) {
    QVERIFY2(row.cursorToX(column) >= row.cursorToX(marks.size()),
             qPrintable(QString::number(column)));
  }
}

// The scroll bar's end and a caret moved down scroll to FirstFitting: from there the view ends
// with that line, whole, and from a line higher it would not fit.
void LayoutCacheTest::firstFittingEndsTheViewWithThatLine_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("linesTall");  // the area is as tall as this many lines, ending with it,
  QTest::addColumn<qreal>("slack");    // and this much more
  QTest::addColumn<int>("fitting");
  const int last = 43;
  QTest::newRow("three lines exactly") << last << 3 << 0.0 << 3;
  QTest::newRow("three lines and a bit") << last << 3 << 0.5 << 3;
  QTest::newRow("three lines less a bit") << last << 3 << -0.5 << 2;
  QTest::newRow("wrapped, and the line above") << static_cast<int>(kWrapped) << 2 << 0.0 << 2;
  QTest::newRow("taller than the area") << static_cast<int>(kWrapped) << 1 << -5.0 << 1;
  QTest::newRow("the first line, room to spare") << 0 << 1 << 100.0 << 1;
}

void LayoutCacheTest::firstFittingEndsTheViewWithThatLine() {
  QFETCH(int, line);
  QFETCH(int, linesTall);
  QFETCH(qreal, slack);
  QFETCH(int, fitting);
  Fill();
  const auto at = static_cast<std::size_t>(line);
  qreal height = slack;
  for (int i = 0; i < linesTall; ++i) height += cache_.Height(at - static_cast<std::size_t>(i));
  SetAreaHeight(height);

  const std::size_t first = cache_.FirstFitting(at);
  QCOMPARE(first, at + 1 - static_cast<std::size_t>(fitting));
  const auto shows = [&](std::size_t from) {
    for (const TLayoutCache::TViewLine& shown : cache_.View(from)) {
      if (shown.line == at) return shown.Bottom() <= cache_.Area().bottom();
    }
    return false;
  };
  if (slack >= 0 || linesTall > 1) QVERIFY(shows(first));
  if (first > 0) QVERIFY(!shows(first - 1));
}

// What makes a pane of a million lines cheap to follow while they come in: lines appended change
// nothing in a view that reaches the foot, and a line already laid out is not laid out again.
void LayoutCacheTest::linesAppendedLeaveAFilledViewStanding() {
  lines_.Append("/home/me/project", {kestrova::clBlue, true});
  lines_.Append("├(1)a.txt", {kestrova::clRed, false});
  QCOMPARE(cache_.View(0).size(), std::size_t{2});
  QVERIFY(!cache_.ViewFills(0));

  for (int i = 0; i < 100; ++i) lines_.Append("├(2)b.txt", {kestrova::clRed, false});
  const std::vector<TLayoutCache::TViewLine> filled = cache_.View(0);
  QVERIFY(filled.size() > 2 && filled.size() < 100);  // grown with the lines, down to the foot
  QVERIFY(cache_.ViewFills(0));
  QVERIFY(filled.back().Bottom() >= cache_.Area().bottom());

  for (int i = 0; i < 100; ++i) lines_.Append("├(3)c.txt", {kestrova::clRed, false});
  const std::vector<TLayoutCache::TViewLine>& again = cache_.View(0);
  QCOMPARE(again.size(), filled.size());
  for (std::size_t i = 0; i < filled.size(); ++i) {
    QCOMPARE(again[i].laidOut.get(), filled[i].laidOut.get());
  }
  // Scrolled by a line, the lines still in view keep their layouts and move up.
  const std::vector<TLayoutCache::TViewLine> scrolled = cache_.View(1);
  QCOMPARE(scrolled.front().top, kMargin);
  for (std::size_t i = 1; i < filled.size(); ++i) {
    QCOMPARE(scrolled[i - 1].laidOut.get(), filled[i].laidOut.get());
  }
}

// A line deep in a tree is tens of thousands of units long, and its layout a megabyte: fewer of
// them are kept than of ordinary lines, while a view holds on to its own.
void LayoutCacheTest::longLinesAreKeptWithinABudget() {
  std::string deep;
  for (std::size_t units = 0; units < TLayoutCache::kKeptUnits / 8; units += 3) deep += "│  ";
  deep += "├(1)a.txt";
  for (int i = 0; i < 12; ++i) lines_.Append(deep, {kestrova::clRed, false});
  const std::vector<TLayoutCache::TViewLine> view = cache_.View(0);
  for (std::size_t line = 1; line < 12; ++line) cache_.Layout(line);
  QCOMPARE(&cache_.Layout(11), &cache_.Layout(11));  // the last asked for is kept
  QVERIFY(&cache_.Layout(0) != &view.front().Layout());
  QCOMPARE(view.front().Layout().text().size(), Utf8String(deep).size());
}

void LayoutCacheTest::newFontsWidthOrLinesLayOutAgain() {
  Fill();
  const int rows = cache_.Layout(kWrapped).lineCount();
  const qreal height = cache_.Height(kWrapped);

  cache_.SetArea({kMargin, kMargin, kWidth / 2, 400});
  QVERIFY(cache_.Layout(kWrapped).lineCount() > rows);
  cache_.SetArea({kMargin, kMargin, kWidth, 400});
  QCOMPARE(cache_.Layout(kWrapped).lineCount(), rows);

  QFont larger = regular_;
  larger.setPointSizeF(regular_.pointSizeF() * 2);
  QFont largerBold = larger;
  largerBold.setBold(true);
  cache_.SetFonts(larger, largerBold);
  QVERIFY(cache_.Height(kWrapped) > height);
  QCOMPARE(cache_.Layout(0).font(), largerBold);  // the heading is bold
  QCOMPARE(cache_.Layout(2).font(), larger);

  lines_.Clear();
  cache_.Reset();
  lines_.Append("└█", {kestrova::clRed, false});
  QCOMPARE(cache_.Layout(0).text(), QStringLiteral("└█"));
  QCOMPARE(cache_.View(0).size(), std::size_t{1});
}

}  // namespace

QTEST_MAIN(LayoutCacheTest)

#include "layoutCacheTest.moc"
