// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The listing's tree as painted, read back pixel by pixel. In the pane and on paper (laid out for
// a printer and painted at a preview's scale), in Noto Sans CJK SC, WenQuanYi Micro Hei and
// DejaVu Sans, zoomed out and in: each vertical rule runs unbroken from the line where a folder's
// contents begin down to its closing "└", straight, through bold lines and regular ones and past
// the rows of a wrapped name. The tree's connectors themselves: found by the line's shape, never
// inside a name or in the heading.
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layoutCache.h"
#include "lineRenderer.h"
#include "outputPane.h"
#include "treeConnectors.h"

Q_DECLARE_METATYPE(TTreeShape)

namespace {

using kestrova::clBlue;
using kestrova::clGreen;
using kestrova::clRed;

struct TListingLine {
  std::string text;
  kestrova::TColor color;
  bool bold;
};

// As the walk writes it: the folder lines keep the heading's weight until a file line sets the
// regular one. One name wraps at every size; one holds the tree's own characters.
std::vector<TListingLine> Listing() {
  std::string longName = "(2)";
  for (int word = 0; word < 24; ++word) longName += "名称-word-" + std::to_string(word) + " ";
  return {
      {"/home/me/项目", clBlue, true},           {"├文件夹1：[源码]", clGreen, true},
      {"│  ├文件夹1：[listing]", clGreen, true}, {"│  │  ├(1)walk.cpp", clRed, false},
      {"│  │  ├" + longName, clRed, false},      {"│  │  └█", clRed, false},
      {"│  ├(1)说明│├└█.txt", clRed, false},     {"│  └█", clRed, false},
      {"├文件夹2：[空]", clGreen, false},        {"│  └█", clGreen, false},
      {"├(1)README.md", clRed, false},           {"└█", clRed, false},
  };
}

// What was painted, and where each character's cell is in it.
struct TPainted {
  QImage image;
  std::function<QRectF(std::size_t line, int column)> cell;
};

bool Ink(QRgb pixel) { return qGray(pixel) < 160; }

// A rule at `column` from line `first` to line `last`, the last ending in "└": its pixels, read
// down the middle of the first line's cell, are ink from the top of `first` to the corner's arm.
// The column is taken where the ink lies at the top, within a pixel of the middle: a rule that
// steps aside later, as one does where bold lines are laid out wider, leaves it.
QString RuleBreak(const TPainted& painted, std::size_t first, std::size_t last, int column) {
  const QRectF top = painted.cell(first, column);
  const QRectF corner = painted.cell(last, column);
  const int y0 = static_cast<int>(std::ceil(top.top())) + 1;
  const int y1 = static_cast<int>(corner.top() + corner.height() * 0.4);
  const int middle = static_cast<int>(top.center().x());
  int x = -1;
  for (const int candidate : {middle, middle - 1, middle + 1}) {
    if (Ink(painted.image.pixel(candidate, y0))) {
      x = candidate;
      break;
    }
  }
  if (x < 0) return QStringLiteral("no rule at x %1, y %2").arg(middle).arg(y0);
  for (int y = y0; y <= y1; ++y) {
    if (!Ink(painted.image.pixel(x, y))) {
      return QStringLiteral(
                 "the rule of lines %1 to %2, column %3, breaks at x %4, y %5 (runs %6 to %7)")
          .arg(first)
          .arg(last)
          .arg(column)
          .arg(x)
          .arg(y)
          .arg(y0)
          .arg(y1);
    }
  }
  return {};
}

// Every rule of the listing: from a folder's first entry ("├" where the line above has no rule
// there) down to the "└" in the same column.
struct TRule {
  std::size_t first;
  std::size_t last;
  int column;
};
std::vector<TRule> Rules(const std::vector<TListingLine>& lines) {
  std::vector<TRule> rules;
  std::vector<std::vector<TConnector>> shapes;
  for (const TListingLine& line : lines) shapes.push_back(TreeShape(line.text).connectors);
  const auto at = [&](std::size_t line, int column) -> const TConnector* {
    for (const TConnector& connector : shapes[line]) {
      if (connector.column == column) return &connector;
    }
    return nullptr;
  };
  for (std::size_t line = 0; line < lines.size(); ++line) {
    for (const TConnector& start : shapes[line]) {
      if (start.kind != TConnectorKind::kBranch) continue;
      if (line > 0 && at(line - 1, start.column) != nullptr) continue;
      std::size_t end = line;
      while (end + 1 < lines.size() && at(end + 1, start.column) != nullptr &&
             at(end, start.column)->kind != TConnectorKind::kCorner) {
        ++end;
      }
      rules.push_back({line, end, start.column});
    }
  }
  return rules;
}

class LineRendererTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void treeShapeFindsTheListingsOwnConnectors_data();
  void treeShapeFindsTheListingsOwnConnectors();
  void rulesRunUnbroken_data();
  void rulesRunUnbroken();
  void continuationRowsAreMarked();
};

void LineRendererTest::treeShapeFindsTheListingsOwnConnectors_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<TTreeShape>("shape");
  using K = TConnectorKind;
  QTest::newRow("heading") << QStringLiteral("/home/me") << TTreeShape{};
  QTest::newRow("a heading shaped like an entry") << QStringLiteral("/│  ├(1)x") << TTreeShape{};
  QTest::newRow("file") << QStringLiteral("├(1)a.txt") << TTreeShape{{{0, K::kBranch}}, 1};
  QTest::newRow("folder, two deep")
      << QStringLiteral("│  │  ├文件夹2：[文档]")
      << TTreeShape{{{0, K::kRule}, {3, K::kRule}, {6, K::kBranch}}, 7};
  QTest::newRow("closing") << QStringLiteral("│  └█")
                           << TTreeShape{{{0, K::kRule}, {3, K::kCorner}, {4, K::kBlock}}, 5};
  QTest::newRow("the tree's characters in a name")
      << QStringLiteral("├(1)│  ├(2)└█") << TTreeShape{{{0, K::kBranch}}, 1};
  QTest::newRow("in a folder's name")
      << QStringLiteral("│  ├文件夹1：[│  └█]") << TTreeShape{{{0, K::kRule}, {3, K::kBranch}}, 4};
  QTest::newRow("a mark with no number") << QStringLiteral("│  ├x") << TTreeShape{};
  QTest::newRow("a closing line that goes on") << QStringLiteral("└█x") << TTreeShape{};
  QTest::newRow("an indent of another width") << QStringLiteral(" ├(1)x") << TTreeShape{};
  QTest::newRow("a rule alone") << QStringLiteral("│  ") << TTreeShape{};
}

void LineRendererTest::treeShapeFindsTheListingsOwnConnectors() {
  QFETCH(QString, line);
  QFETCH(TTreeShape, shape);
  const TTreeShape found = TreeShape(line.toStdString());
  QCOMPARE(found.end, shape.end);
  QCOMPARE(found.connectors.size(), shape.connectors.size());
  for (std::size_t i = 0; i < shape.connectors.size(); ++i) {
    QCOMPARE(found.connectors[i].column, shape.connectors[i].column);
    QVERIFY(found.connectors[i].kind == shape.connectors[i].kind);
  }
}

void LineRendererTest::rulesRunUnbroken_data() {
  QTest::addColumn<QString>("family");
  QTest::addColumn<int>("zoom");
  QTest::addColumn<bool>("paper");
  for (const char* family : {"Noto Sans CJK SC", "WenQuanYi Micro Hei", "DejaVu Sans"}) {
    for (const int zoom : {-2, 0, 4}) {
      for (const bool paper : {false, true}) {
        QTest::addRow("%s, zoom %d, %s", family, zoom, paper ? "paper" : "pane")
            << QString::fromLatin1(family) << zoom << paper;
      }
    }
  }
}

void LineRendererTest::rulesRunUnbroken() {
  QFETCH(QString, family);
  QFETCH(int, zoom);
  QFETCH(bool, paper);
  // The Makefile installs the three; in any other, the test would say nothing of these fonts.
  QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family + " is not installed"));
  const std::vector<TListingLine> listing = Listing();
  constexpr int kWidth = 320;
  QFont font(family, 8);

  TOutputPane pane;
  TLineStore store;
  std::unique_ptr<QPdfWriter> printer;
  std::unique_ptr<TLayoutCache> layout;
  TPainted painted;
  if (!paper) {
    pane.setFont(font);
    pane.resize(kWidth, 1200);
    for (const TListingLine& line : listing) {
      pane.SetBold(line.bold);
      pane.SetColor(line.color);
      pane.AddLine(line.text);
    }
    pane.ZoomBy(zoom);
    pane.show();
    painted.image = pane.viewport()->grab().toImage();
    painted.cell = [&pane](std::size_t line, int column) {
      return QRectF(pane.CharacterRect({line, column}));
    };
  } else {
    // A preview's way: laid out for the printer, painted at a scale that puts no edge on a pixel.
    printer = std::make_unique<QPdfWriter>(QStringLiteral("/dev/null"));
    printer->setResolution(1200);
    const qreal scale = 96.0 / 1200 * 1.37;
    for (const TListingLine& line : listing) store.Append(line.text, {line.color, line.bold});
    layout = std::make_unique<TLayoutCache>(store, printer.get());
    font.setPointSizeF(font.pointSizeF() + zoom);
    QFont bold = font;
    bold.setBold(true);
    layout->SetFonts(font, bold);
    layout->SetArea({0, 0, kWidth / scale, 1e6});
    std::vector<qreal> tops{0};
    for (std::size_t line = 0; line < store.Count(); ++line) {
      tops.push_back(tops.back() + layout->Line(line).height);
    }
    painted.image =
        QImage(kWidth + 20, static_cast<int>(tops.back() * scale) + 20, QImage::Format_RGB32);
    painted.image.fill(Qt::white);
    QPainter painter(&painted.image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(3.3, 2.7);
    painter.scale(scale, scale);
    for (std::size_t line = 0; line < store.Count(); ++line) {
      PaintLine(painter, layout->Line(line), store.Attributes(line).color, {0, tops[line]});
    }
    const QTransform toImage = painter.transform();
    painted.cell = [&layout, tops, toImage](std::size_t line, int column) {
      const QTextLine row = layout->Layout(line).lineForTextPosition(column);
      const QRectF cell(QPointF(row.cursorToX(column), tops[line] + row.y()),
                        QPointF(row.cursorToX(column + 1), tops[line] + row.y() + row.height()));
      return toImage.mapRect(cell);
    };
  }

  const std::vector<TRule> rules = Rules(listing);
  QCOMPARE(rules.size(), std::size_t{3});
  for (const TRule& rule : rules) {
    const QString broken = RuleBreak(painted, rule.first, rule.last, rule.column);
    if (!broken.isEmpty()) {
      const QString saved =
          QDir::temp().filePath(QStringLiteral("rules-%1.png")
                                    .arg(QString::fromLatin1(QTest::currentDataTag())
                                             .replace(QRegularExpression("\\W+"), "-")));
      painted.image.save(saved);
      QFAIL(qPrintable(broken + QStringLiteral(", painted in ") + saved));
    }
  }
}

// Each row of a wrapped line after its first carries a mark in the indent, just left of its text,
// and the line's text is still the line, unbroken.
void LineRendererTest::continuationRowsAreMarked() {
  const std::vector<TListingLine> listing = Listing();
  constexpr std::size_t kWrapped = 4;
  TOutputPane pane;
  pane.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  pane.resize(320, 1200);
  for (const TListingLine& line : listing) {
    pane.SetColor(line.color);
    pane.AddLine(line.text);
  }
  pane.show();
  const QImage image = pane.viewport()->grab().toImage();
  QCOMPARE(pane.Line(kWrapped).text, listing[kWrapped].text);

  const auto marked = [&image](const QRectF& first) {
    const int right = static_cast<int>(first.left()) - 1;
    const int left = static_cast<int>(first.left() - first.height() * 0.7);
    for (int y = static_cast<int>(first.top()); y < static_cast<int>(first.bottom()); ++y) {
      for (int x = std::max(left, 0); x <= right; ++x) {
        if (qGray(image.pixel(x, y)) < 235) return true;
      }
    }
    return false;
  };
  int rows = 0;
  qreal top = pane.CharacterRect({kWrapped, 0}).top();
  const int length = static_cast<int>(QString::fromStdString(listing[kWrapped].text).size());
  for (int column = 1; column < length; ++column) {
    const QRectF cell = pane.CharacterRect({kWrapped, column});
    if (cell.top() <= top) continue;
    top = cell.top();
    ++rows;
    QVERIFY2(marked(cell), qPrintable(QStringLiteral("row %1 unmarked").arg(rows)));
  }
  QVERIFY(rows >= 2);
}

}  // namespace

QTEST_MAIN(LineRendererTest)
#include "lineRendererTest.moc"
