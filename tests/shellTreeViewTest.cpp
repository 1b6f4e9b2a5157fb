// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The folder tree alone, offscreen, as a user drives it: its first selection, folders read while
// the window goes on, names that scroll sideways, its menu's "打开" and "复制路径" with a launcher
// of the test's own on PATH, folders read again by F5, "刷新" and expanding, and the tree opened
// at a folder named by its path.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "errorDisplay.h"
#include "folderOrder.h"
#include "gate.h"
#include "pathEncoding.h"
#include "selectionColours.h"
#include "shellFolderModel.h"
#include "shellTreeView.h"
#include "tempTree.h"

using kestrova::testing::TGate;
using kestrova::testing::TTempTree;

namespace {

// A folder whose reading waits until the test lets it go, as on a slow or hung mount.
TReadSubfolders GatedAt(const std::string& slowFolder, std::shared_ptr<TGate> gate) {
  return [slowFolder, gate](const std::string& folder, std::stop_token stop) {
    if (folder == slowFolder) gate->Wait();
    return ReadSortedSubfolders(folder, stop);
  };
}

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList names;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    names << model.index(row, 0, parent).data().toString();
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Picks `item` from the context menu that the tree is about to open, with the keys.
void ChooseFromMenu(const QString& item) {
  QTimer::singleShot(20, qApp, [item] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return ChooseFromMenu(item);
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;  // the keys pass over it
      QTest::keyClick(menu, Qt::Key_Down);
      if (action->text() == item) break;
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }
bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

class ShellTreeViewTest : public QObject {
  Q_OBJECT

 public:
  explicit ShellTreeViewTest(const TTempTree& home) : home_(home) {}

 private Q_SLOTS:
  void init();
  void cleanup();
  void sortedAsAPersonLooksForThem_data();
  void sortedAsAPersonLooksForThem();
  void rootIsSelectedOnceFilledWithTheDesktopsFolders();
  void aFolderBeingReadSaysSoAndTheWindowGoesOn();
  void anEmptyFolderLosesItsExpander();
  void aHungFolderDoesNotHoldUpTheTreesEnd();
  void deepNamesScrollSidewaysInsteadOfBeingCut();
  void copyPathGivesTheExactPath_data();
  void copyPathGivesTheExactPath();
  void openGivesTheLauncherTheExactPath();
  void aFailingOpenIsShown_data();
  void aFailingOpenIsShown();
  void readingAgainKeepsWhatStays_data();
  void readingAgainKeepsWhatStays();
  void readingAgainAskedDuringAReadingIsDoneAfterIt();
  void aGoneFolderTakesTheSelectionToItsParent_data();
  void aGoneFolderTakesTheSelectionToItsParent();
  void revealOpensTheTreeAtAFolder_data();
  void revealOpensTheTreeAtAFolder();
  void hiddenFoldersShowAlongTheRevealedPathAlone();
  void revealSaysWhyItCouldNot_data();
  void revealSaysWhyItCouldNot();
  void revealAskedBeforeTheTreeIsFilled();
  void aFolderChosenMeanwhileWinsOverAReveal();
  void contrastRatiosAsWcagGivesThem();
  void focusAndSelectionStandOut_data();
  void focusAndSelectionStandOut();

 private:
  std::string Desktop() const { return home_.Path("Desktop"); }
  QModelIndex Expanded(const QStringList& names);
  // The desktop's folder whose reading waits at the gate, once the desktop has been read.
  QModelIndex SlowFolder();
  void SelectAndOpenMenu(const QStringList& names, const QString& item);
  // A tree that reads the desktop afresh, its slow folder held at the gate.
  void NewTree();
  // Waits until no folder of the tree is being read.
  bool AllRead(const QModelIndex& under = {});
  // The path of every folder shown below `under`, with the expanded ones marked "+".
  QStringList Shown(const QModelIndex& under);

  const TTempTree& home_;
  std::shared_ptr<TGate> gate_;
  std::unique_ptr<TShellTreeView> tree_;
  QStringList errors_;
};

void ShellTreeViewTest::init() {
  gate_ = std::make_shared<TGate>();
  NewTree();
  errors_.clear();
  InstallErrorDisplay([this](const QString& message) { errors_ << message; });
}

void ShellTreeViewTest::cleanup() {
  tree_.reset();
  gate_->Open();
  InstallErrorDisplay(nullptr);
  QDir(QString::fromStdString(Desktop() + "/live")).removeRecursively();
  RemoveFolder(Desktop() + "/slow/c");
}

void ShellTreeViewTest::NewTree() {
  tree_ = std::make_unique<TShellTreeView>(GatedAt(Desktop() + "/slow", gate_), nullptr);
  tree_->resize(160, 400);
  tree_->show();
  QVERIFY(QTest::qWaitForWindowExposed(tree_.get()));
}

// Expands the folders along `names` from the root, as the arrow keys do, and waits for each one's
// subfolders.
QModelIndex ShellTreeViewTest::SlowFolder() {
  TShellFolderModel& model = tree_->FolderModel();
  const QModelIndex desktop = model.index(0, 0);
  if (!QTest::qWaitFor([&] { return !model.IsReading(desktop); }, 20000)) return {};
  const QModelIndexList found = model.match(model.index(0, 0, desktop), Qt::DisplayRole,
                                            QStringLiteral("slow"), 1, Qt::MatchExactly);
  return found.isEmpty() ? QModelIndex() : found.front();
}

QModelIndex ShellTreeViewTest::Expanded(const QStringList& names) {
  TShellFolderModel& model = tree_->FolderModel();
  QModelIndex at;
  const auto read = [&] { return QTest::qWaitFor([&] { return !model.IsReading(at); }, 20000); };
  for (const QString& name : names) {
    if (!read()) return {};
    const QModelIndexList found =
        model.match(model.index(0, 0, at), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (found.isEmpty()) return {};
    at = found.front();
    tree_->setCurrentIndex(at);
    QTest::keyClick(tree_.get(), Qt::Key_Right);
  }
  return read() ? at : QModelIndex();
}

void ShellTreeViewTest::sortedAsAPersonLooksForThem_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("sorted");
  QTest::newRow("numbers by value")
      << QStringList{"v10", "v9", "v100", "v1"} << QStringList{"v1", "v9", "v10", "v100"};
  QTest::newRow("case aside") << QStringList{"beta", "Alpha", "alpha2", "Beta1"}
                              << QStringList{"Alpha", "alpha2", "beta", "Beta1"};
  QTest::newRow("same but for case, by bytes")
      << QStringList{"readme", "README", "ReadMe"} << QStringList{"README", "ReadMe", "readme"};
}

void ShellTreeViewTest::sortedAsAPersonLooksForThem() {
  QFETCH(QStringList, names);
  QFETCH(QStringList, sorted);
  kestrova::tree::TFolderRows rows;
  for (const QString& name : names) rows.push_back({"/" + name.toStdString(), name.toStdString()});
  kestrova::tree::SortForPeople(rows);
  QStringList result;
  for (const auto& row : rows) result << QString::fromStdString(row.shown);
  QCOMPARE(result, sorted);
}

void ShellTreeViewTest::rootIsSelectedOnceFilledWithTheDesktopsFolders() {
  TShellFolderModel& model = tree_->FolderModel();
  const QModelIndex root = model.index(0, 0);
  QTRY_COMPARE(tree_->currentIndex(), root);
  QCOMPARE(tree_->SelectedPath(), Desktop());
  QVERIFY(tree_->isExpanded(root));
  QTRY_VERIFY(!model.IsReading(root));
  const QString home = QString::fromStdString(home_.Root()).section('/', -1);
  // Hidden folders and files are left out; a name that is not UTF-8, or that holds a line
  // separator or a character that draws nothing, is shown escaped.
  QCOMPARE(Names(model, root),
           (QStringList{"计算机", home, "caf\\xE9", "deep", "empty", "folder2", "Folder10",
                        "notes\\xE2\\x80\\xA8x\\xE2\\x80\\x8B", "slow"}));
  QCOMPARE(tree_->indentation(), 19);
  QVERIFY(!tree_->rootIsDecorated());
}

void ShellTreeViewTest::aFolderBeingReadSaysSoAndTheWindowGoesOn() {
  TShellFolderModel& model = tree_->FolderModel();
  const QModelIndex slow = SlowFolder();
  QVERIFY(slow.isValid());
  tree_->setCurrentIndex(slow);
  QTest::keyClick(tree_.get(), Qt::Key_Right);
  QVERIFY(tree_->isExpanded(slow));
  QVERIFY(model.IsReading(slow));
  QCOMPARE(Names(model, slow), QStringList{"正在读取..."});
  const QModelIndex reading = model.index(0, 0, slow);
  QCOMPARE(model.flags(reading), Qt::NoItemFlags);
  QVERIFY(!model.hasChildren(reading));
  QVERIFY(!model.canFetchMore(reading));
  QCOMPARE(tree_->SelectedPath(), Desktop() + "/slow");

  // The window goes on while the folder is read: timers fire, keys move the selection, and the
  // row that stands for the reading is never chosen.
  QTest::qWait(100);
  QTest::keyClick(tree_.get(), Qt::Key_Down);
  QCOMPARE(tree_->currentIndex(), slow);
  QTest::keyClick(tree_.get(), Qt::Key_Up);
  QCOMPARE(tree_->currentIndex(), slow.siblingAtRow(slow.row() - 1));
  QTest::keyClick(tree_.get(), Qt::Key_Down);
  QCOMPARE(tree_->currentIndex(), slow);
  QVERIFY(model.IsReading(slow));

  gate_->Open();
  QTRY_VERIFY(!model.IsReading(slow));
  QCOMPARE(Names(model, slow), (QStringList{"a", "b2", "b10"}));
  QCOMPARE(model.Path(model.index(2, 0, slow)), Desktop() + "/slow/b10");
}

void ShellTreeViewTest::anEmptyFolderLosesItsExpander() {
  const QModelIndex empty = Expanded({"桌面", "empty"});
  QVERIFY(empty.isValid());
  QCOMPARE(tree_->FolderModel().rowCount(empty), 0);
  QVERIFY(!tree_->FolderModel().hasChildren(empty));
}

void ShellTreeViewTest::aHungFolderDoesNotHoldUpTheTreesEnd() {
  TShellFolderModel& model = tree_->FolderModel();
  const QModelIndex slow = SlowFolder();
  QVERIFY(slow.isValid());
  tree_->expand(slow);
  // The view may expand on its next layout rather than at once.
  QTRY_VERIFY(model.IsReading(slow));
  tree_.reset();  // returns though the reading is stuck; cleanup() lets it go afterwards
  QVERIFY(errors_.isEmpty());
}

void ShellTreeViewTest::deepNamesScrollSidewaysInsteadOfBeingCut() {
  QStringList path{"桌面", "deep"};
  for (int level = 1; level <= 8; ++level) path << QStringLiteral("第%1层的文件夹").arg(level);
  const QModelIndex deepest = Expanded(path);
  QVERIFY(deepest.isValid());
  tree_->setCurrentIndex(deepest);

  QScrollBar* sideways = tree_->horizontalScrollBar();
  QVERIFY(sideways->maximum() > 0);
  // The column holds the whole name, so nothing is cut to "…", and the selected folder's name is
  // in sight, all of it.
  const QRect item = tree_->visualRect(deepest);
  const int nameEnd = item.left() + tree_->sizeHintForIndex(deepest).width();
  QVERIFY2(tree_->header()->sectionSize(0) - tree_->header()->offset() >= nameEnd,
           qPrintable(QStringLiteral("%1 < %2").arg(tree_->header()->sectionSize(0)).arg(nameEnd)));
  QVERIFY(item.left() - tree_->indentation() >= 0);
  QVERIFY(nameEnd <= tree_->viewport()->width());

  // Back at the root, the view shows the left edge again; with the deep folders closed, the
  // column still spans the view, so a selection spans its row.
  tree_->setCurrentIndex(tree_->FolderModel().index(0, 0));
  QCOMPARE(sideways->value(), 0);
  const int deepWidth = tree_->header()->sectionSize(0);
  tree_->collapse(Expanded({"桌面", "deep"}));
  QTRY_VERIFY(tree_->header()->sectionSize(0) < deepWidth);
  QVERIFY(tree_->header()->sectionSize(0) >= tree_->viewport()->width());
}

void ShellTreeViewTest::copyPathGivesTheExactPath_data() {
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QByteArray>("name");
  QTest::newRow("text") << "Folder10" << QByteArray("Folder10");
  QTest::newRow("not UTF-8") << "caf\\xE9" << QByteArray("caf\xE9");
  QTest::newRow("line separator, zero width space")
      << "notes\\xE2\\x80\\xA8x\\xE2\\x80\\x8B" << QByteArray("notes\u2028x\u200B");
}

void ShellTreeViewTest::copyPathGivesTheExactPath() {
  QFETCH(QString, shown);
  QFETCH(QByteArray, name);
  SelectAndOpenMenu({"桌面", shown}, QStringLiteral("复制路径"));
  const std::string path = Desktop() + "/" + name.toStdString();
  QTRY_VERIFY(QApplication::clipboard()->mimeData()->hasFormat("text/uri-list"));
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QCOMPARE(copied->text().toStdString(), kestrova::tree::PastableText(path));
  QCOMPARE(copied->data("text/uri-list").toStdString(), kestrova::tree::FileUrl(path) + "\r\n");
  QVERIFY(errors_.isEmpty());
}

void ShellTreeViewTest::openGivesTheLauncherTheExactPath() {
  const std::string opened = home_.Path("opened");
  qputenv("LAUNCHED", QByteArray::fromStdString(opened));
  SelectAndOpenMenu({"桌面", "caf\\xE9"}, QStringLiteral("打开"));
  QTRY_COMPARE(ReadFile(opened), "file://" + Desktop() + "/caf%E9");
  QTest::qWait(100);
  QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
  ::unlink(opened.c_str());
}

void ShellTreeViewTest::aFailingOpenIsShown_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QStringList>("said");
  QTest::newRow("launcher fails") << QByteArray::fromStdString(home_.Path("bin"))
                                  << QStringList{"xdg-open 以退出码 4 结束",
                                                 "no method available for opening"};
  QTest::newRow("no launcher") << QByteArray::fromStdString(home_.Path("nobin"))
                               << QStringList{"无法启动 xdg-open"};
}

void ShellTreeViewTest::aFailingOpenIsShown() {
  QFETCH(QByteArray, path);
  QFETCH(QStringList, said);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", path);
  qputenv("LAUNCH_FAILS", "1");
  SelectAndOpenMenu({"桌面", "Folder10"}, QStringLiteral("打开"));
  QTRY_COMPARE(errors_.size(), 1);
  qputenv("PATH", oldPath);
  qunsetenv("LAUNCH_FAILS");
  const QString& message = errors_.front();
  QVERIFY2(message.startsWith(
               QStringLiteral("无法打开“%1/Folder10”：").arg(QString::fromStdString(Desktop()))),
           qPrintable(message));
  for (const QString& part : said) QVERIFY2(message.contains(part), qPrintable(message));
}

void ShellTreeViewTest::SelectAndOpenMenu(const QStringList& names, const QString& item) {
  const QModelIndex folder = Expanded(names);
  QVERIFY(folder.isValid());
  tree_->setCurrentIndex(folder);
  ChooseFromMenu(item);
  // The menu key: the menu opens at the selected folder.
  const QPoint at = tree_->visualRect(folder).center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, tree_->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree_->viewport(), &event);
}

bool ShellTreeViewTest::AllRead(const QModelIndex& under) {
  TShellFolderModel& model = tree_->FolderModel();
  const std::function<bool(const QModelIndex&)> read = [&](const QModelIndex& at) {
    if (model.IsReading(at)) return false;
    for (int row = 0; row < model.rowCount(at); ++row) {
      if (!read(model.index(row, 0, at))) return false;
    }
    return true;
  };
  return QTest::qWaitFor([&] { return read(under); }, 20000);
}

QStringList ShellTreeViewTest::Shown(const QModelIndex& under) {
  TShellFolderModel& model = tree_->FolderModel();
  QStringList shown;
  for (int row = 0; row < model.rowCount(under); ++row) {
    const QModelIndex child = model.index(row, 0, under);
    shown << QString::fromStdString(model.Path(child)).remove(QString::fromStdString(Desktop())) +
                 (tree_->isExpanded(child) ? "+" : "");
    if (tree_->isExpanded(child)) shown << Shown(child);
  }
  return shown;
}

void ShellTreeViewTest::readingAgainKeepsWhatStays_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("F5") << "F5";
  QTest::newRow("刷新") << "menu";
  QTest::newRow("collapsed and expanded") << "expand";
}

// Folders made and removed behind the tree's back show once it reads again; the rows that stay
// keep their expansion, what is below them (read again too where it is shown) and the selection.
void ShellTreeViewTest::readingAgainKeepsWhatStays() {
  QFETCH(QString, how);
  const std::string live = Desktop() + "/live";
  for (const char* folder : {"", "/b", "/b/inner", "/d", "/f"}) QVERIFY(MakeFolder(live + folder));
  NewTree();
  const QModelIndex liveRow = Expanded({"桌面", "live"});
  QVERIFY(liveRow.isValid());
  const QPersistentModelIndex b = Expanded({"桌面", "live", "b"});
  QVERIFY(b.isValid());
  tree_->setCurrentIndex(liveRow);
  QCOMPARE(Shown(liveRow), (QStringList{"/live/b+", "/live/b/inner", "/live/d", "/live/f"}));

  const auto readAgain = [&] {
    if (how == "F5") {
      QTest::keyClick(tree_.get(), Qt::Key_F5);
    } else if (how == "menu") {
      ChooseFromMenu(QStringLiteral("刷新"));
      const QPoint at = tree_->visualRect(liveRow).center();
      QContextMenuEvent event(QContextMenuEvent::Keyboard, at, tree_->viewport()->mapToGlobal(at));
      QApplication::sendEvent(tree_->viewport(), &event);
    } else {
      QTest::keyClick(tree_.get(), Qt::Key_Left);
      QVERIFY(!tree_->isExpanded(liveRow));
      QTest::keyClick(tree_.get(), Qt::Key_Right);
    }
    // Read off the window's thread: the rows change when the reading is in.
    if (how != "menu") QVERIFY(tree_->FolderModel().IsReading(liveRow));
    QVERIFY(AllRead());
  };
  QSignalSpy changes(tree_.get(), &TShellTreeView::Change);

  // Changes at both ends and between.
  QVERIFY(RemoveFolder(live + "/d"));
  for (const char* folder : {"/a", "/c", "/e", "/g", "/b/inner2"}) {
    QVERIFY(MakeFolder(live + folder));
  }
  readAgain();
  QCOMPARE(Shown(liveRow), (QStringList{"/live/a", "/live/b+", "/live/b/inner", "/live/b/inner2",
                                        "/live/c", "/live/e", "/live/f", "/live/g"}));
  // One between rows that stay alike before and after it, then none at all.
  QVERIFY(RemoveFolder(live + "/c"));
  QVERIFY(MakeFolder(live + "/d2"));
  readAgain();
  const QStringList now{"/live/a",  "/live/b+", "/live/b/inner", "/live/b/inner2",
                        "/live/d2", "/live/e",  "/live/f",       "/live/g"};
  QCOMPARE(Shown(liveRow), now);
  readAgain();
  QCOMPARE(Shown(liveRow), now);

  QVERIFY(b.isValid());
  QCOMPARE(tree_->FolderModel().Path(b), live + "/b");
  QCOMPARE(tree_->currentIndex(), QModelIndex(liveRow));
  QCOMPARE(changes.count(), 0);
  QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
}

// F5 while the folder is being read, by a reading that had looked before the change: once that
// reading is in, the folder is read again and shows the change.
void ShellTreeViewTest::readingAgainAskedDuringAReadingIsDoneAfterIt() {
  const std::string slow = Desktop() + "/slow";
  const auto lookedFirst = [slow, gate = gate_](const std::string& folder, std::stop_token stop) {
    auto rows = ReadSortedSubfolders(folder, stop);
    if (folder == slow) gate->Wait();
    return rows;
  };
  tree_ = std::make_unique<TShellTreeView>(lookedFirst, nullptr);
  tree_->show();
  QVERIFY(QTest::qWaitForWindowExposed(tree_.get()));
  TShellFolderModel& model = tree_->FolderModel();
  const QPersistentModelIndex slowRow = SlowFolder();
  QVERIFY(slowRow.isValid());
  tree_->setCurrentIndex(slowRow);
  QTest::keyClick(tree_.get(), Qt::Key_Right);
  QVERIFY(model.IsReading(slowRow));

  QVERIFY(MakeFolder(slow + "/c"));
  QTest::keyClick(tree_.get(), Qt::Key_F5);
  gate_->Open();
  QTRY_COMPARE(Names(model, slowRow), (QStringList{"a", "b2", "b10", "c"}));
  QVERIFY(AllRead());
}

void ShellTreeViewTest::aGoneFolderTakesTheSelectionToItsParent_data() {
  QTest::addColumn<QString>("selected");  // below "live"
  QTest::addColumn<bool>("expandAgain");  // else F5
  QTest::newRow("the folder, F5") << "gone" << false;
  QTest::newRow("below it, F5") << "gone/x/y" << false;
  QTest::newRow("below it, its parent expanded again") << "gone/x" << true;
}

// The rows of the folders that are gone go, and the selection moves to the folder that stays
// above them, with Change raised as for a click, so that the window's field and command follow.
void ShellTreeViewTest::aGoneFolderTakesTheSelectionToItsParent() {
  QFETCH(QString, selected);
  QFETCH(bool, expandAgain);
  const std::string live = Desktop() + "/live";
  for (const char* folder : {"", "/stays", "/gone", "/gone/x", "/gone/x/y"}) {
    QVERIFY(MakeFolder(live + folder));
  }
  NewTree();
  const QModelIndex liveRow = Expanded({"桌面", "live"});
  QVERIFY(liveRow.isValid());
  const QModelIndex chosen = Expanded(QStringList{"桌面", "live"} + selected.split('/'));
  QVERIFY(chosen.isValid());
  tree_->setCurrentIndex(chosen);
  QVERIFY(QDir(QString::fromStdString(live + "/gone")).removeRecursively());
  QSignalSpy changes(tree_.get(), &TShellTreeView::Change);

  if (expandAgain) {
    tree_->collapse(liveRow);
    tree_->expand(liveRow);
  } else {
    QTest::keyClick(tree_.get(), Qt::Key_F5);
  }

  QTRY_COMPARE(tree_->SelectedPath(), live);
  QVERIFY(AllRead());
  QCOMPARE(Shown(liveRow), QStringList{"/live/stays"});
  QCOMPARE(tree_->currentIndex(), liveRow);
  QVERIFY(changes.count() >= 1);
  QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
}

void ShellTreeViewTest::revealOpensTheTreeAtAFolder_data() {
  QTest::addColumn<QByteArray>("given");
  QTest::addColumn<QByteArray>("cd");  // where the test stands; empty: where it is
  QTest::addColumn<QByteArray>("selected");
  const QByteArray desktop = QByteArray::fromStdString(Desktop());
  const QByteArray home = QByteArray::fromStdString(home_.Root());
  QTest::newRow("desktop") << desktop << QByteArray() << desktop;
  QTest::newRow("inside the desktop")
      << desktop + "/deep/第1层的文件夹/第2层的文件夹/第3层的文件夹" << QByteArray()
      << desktop + "/deep/第1层的文件夹/第2层的文件夹/第3层的文件夹";
  QTest::newRow("name not UTF-8, slash at the end")
      << desktop + "/caf\xE9/" << QByteArray() << desktop + "/caf\xE9";
  QTest::newRow("outside, under /") << home + "/bin" << QByteArray() << home + "/bin";
  QTest::newRow("the root") << QByteArray("/") << QByteArray() << QByteArray("/");
  QTest::newRow("relative, dots") << QByteArray("../deep/./第1层的文件夹") << desktop + "/empty"
                                  << desktop + "/deep/第1层的文件夹";
  QTest::newRow("relative, through a link kept")
      << QByteArray("../Folder10") << desktop + "/deep/link" << desktop + "/deep/Folder10";
  QTest::newRow("through hidden folders")
      << desktop + "/.hidden/sub/.inner" << QByteArray() << desktop + "/.hidden/sub/.inner";
}

// Expanded along its path, selected, in sight, with Change raised as for a click.
void ShellTreeViewTest::revealOpensTheTreeAtAFolder() {
  QFETCH(QByteArray, given);
  QFETCH(QByteArray, cd);
  QFETCH(QByteArray, selected);
  const QString oldCwd = QDir::currentPath();
  const QByteArray oldPwd = qgetenv("PWD");
  if (!cd.isEmpty()) {
    QVERIFY(::chdir(cd.constData()) == 0);
    qputenv("PWD", cd);
  }
  QVERIFY(AllRead());
  // From elsewhere, so that even the root is a new selection.
  tree_->setCurrentIndex(tree_->FolderModel().index(0, 0, tree_->FolderModel().index(0, 0)));
  QSignalSpy changes(tree_.get(), &TShellTreeView::Change);
  QSignalSpy failures(tree_.get(), &TShellTreeView::RevealFailed);
  tree_->Reveal(given.toStdString());
  QTRY_COMPARE(QByteArray::fromStdString(tree_->SelectedPath()), selected);
  QVERIFY(::chdir(oldCwd.toLocal8Bit().constData()) == 0);
  qputenv("PWD", oldPwd);

  const QModelIndex current = tree_->currentIndex();
  for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) {
    QVERIFY(tree_->isExpanded(up));
  }
  const QRect item = tree_->visualRect(current);
  QVERIFY(item.top() >= 0 && item.bottom() < tree_->viewport()->height());
  QVERIFY(tree_->viewport()->rect().contains(item.topLeft()));
  QVERIFY(changes.count() >= 1);
  QCOMPARE(failures.count(), 0);
}

// A hidden folder named from outside shows in the tree along its path, and no other: not its
// hidden neighbours, and not once another folder has been opened and its level read again.
void ShellTreeViewTest::hiddenFoldersShowAlongTheRevealedPathAlone() {
  QVERIFY(AllRead());
  const QModelIndex desktop = tree_->FolderModel().index(0, 0);
  tree_->Reveal(Desktop() + "/.hidden/sub");
  QTRY_COMPARE(tree_->SelectedPath(), Desktop() + "/.hidden/sub");
  QVERIFY(AllRead());
  const QStringList shown = Shown(desktop);
  QVERIFY2(shown.contains("/.hidden+") && !shown.contains("/.other"), qPrintable(shown.join(' ')));

  tree_->Reveal(Desktop() + "/empty");
  QTRY_COMPARE(tree_->SelectedPath(), Desktop() + "/empty");
  tree_->FolderModel().Refresh(desktop);
  QVERIFY(AllRead());
  QVERIFY2(!Shown(desktop).contains("/.hidden"), qPrintable(Shown(desktop).join(' ')));
}

void ShellTreeViewTest::revealSaysWhyItCouldNot_data() {
  QTest::addColumn<QByteArray>("given");
  QTest::addColumn<QString>("said");
  const QByteArray desktop = QByteArray::fromStdString(Desktop());
  QTest::newRow("a file") << desktop + "/file"
                          << QStringLiteral("“%1/file”不是文件夹").arg(QString(desktop));
  QTest::newRow("missing") << desktop + "/missing/x"
                           << QStringLiteral("“%1/missing/x”不存在").arg(QString(desktop));
  QTest::newRow("through a file") << desktop + "/file/x"
                                  << QStringLiteral("“%1/file/x”不存在").arg(QString(desktop));
  QTest::newRow("empty") << QByteArray() << QStringLiteral("“”不存在");
  QTest::newRow("a level that never answers")
      << desktop + "/slow/a" << QStringLiteral("文件夹没有响应：%1/slow").arg(QString(desktop));
}

// The selection stays where it was and the tree goes on; the reason is given once.
void ShellTreeViewTest::revealSaysWhyItCouldNot() {
  QFETCH(QByteArray, given);
  QFETCH(QString, said);
  QVERIFY(AllRead());
  QSignalSpy changes(tree_.get(), &TShellTreeView::Change);
  QSignalSpy failures(tree_.get(), &TShellTreeView::RevealFailed);
  tree_->Reveal(given.toStdString(), std::chrono::milliseconds(300));
  QVERIFY(failures.wait(5000));
  QCOMPARE(failures.front().front().toString(), said);
  QCOMPARE(tree_->currentIndex(), tree_->FolderModel().index(0, 0));
  QCOMPARE(changes.count(), 0);
  QTest::qWait(400);
  QCOMPARE(failures.count(), 1);
}

// A folder named before the tree has filled itself (as on the command line) is opened once it
// has: the root's first selection does not count as the user's choice.
void ShellTreeViewTest::revealAskedBeforeTheTreeIsFilled() {
  tree_ = std::make_unique<TShellTreeView>(GatedAt(Desktop() + "/slow", gate_), nullptr);
  const std::string folder = Desktop() + "/deep/第1层的文件夹";
  tree_->Reveal(folder);
  tree_->show();
  QTRY_COMPARE(tree_->SelectedPath(), folder);
}

void ShellTreeViewTest::aFolderChosenMeanwhileWinsOverAReveal() {
  const QModelIndex slow = SlowFolder();
  QVERIFY(slow.isValid());
  QSignalSpy failures(tree_.get(), &TShellTreeView::RevealFailed);
  tree_->Reveal(Desktop() + "/slow/a");
  QTRY_VERIFY(tree_->isExpanded(slow));
  const QModelIndex empty = Expanded({"桌面", "empty"});
  tree_->setCurrentIndex(empty);
  gate_->Open();
  QVERIFY(AllRead(slow));
  QTest::qWait(100);
  QCOMPARE(tree_->currentIndex(), empty);
  QCOMPARE(failures.count(), 0);
}

void ShellTreeViewTest::contrastRatiosAsWcagGivesThem() {
  using kestrova::tree::ContrastRatio;
  QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
  QCOMPARE(ContrastRatio(QColor(0x30, 0x8c, 0xc6), QColor(0x30, 0x8c, 0xc6)), 1.0);
  // Figures from WCAG's own examples: #767676 is the lightest grey that reads on white at 4.5.
  QVERIFY(qAbs(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
  QVERIFY(qAbs(ContrastRatio(QColor(0x94, 0x94, 0x94), Qt::white) - 3.03) < 0.01);
}

void ShellTreeViewTest::focusAndSelectionStandOut_data() {
  QTest::addColumn<QPalette>("palette");
  const QPalette light = QApplication::style()->standardPalette();
  QTest::newRow("light, the style's own") << light;
  QPalette dark = light;
  for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)},
                                     {QPalette::WindowText, QColor(Qt::white)},
                                     {QPalette::Base, QColor(42, 42, 42)},
                                     {QPalette::Text, QColor(Qt::white)},
                                     {QPalette::Highlight, QColor(42, 130, 218)},
                                     {QPalette::HighlightedText, QColor(Qt::white)}}) {
    dark.setColor(role, colour);
  }
  QTest::newRow("dark") << dark;
  QPalette pale = light;
  pale.setColor(QPalette::Highlight, QColor(0xcc, 0xe8, 0xff));
  pale.setColor(QPalette::HighlightedText, Qt::black);
  QTest::newRow("light, a pale selection") << pale;
  QPalette dim = dark;
  dim.setColor(QPalette::Base, Qt::black);
  dim.setColor(QPalette::Highlight, QColor(0x20, 0x28, 0x40));
  QTest::newRow("dark, a dim selection") << dim;
}

// Measured on the tree as it draws itself, with the focus on a selected folder: the frame against
// the fill under it, and the fill against the view's background, in the palette the desktop sets
// while the tree is up.
void ShellTreeViewTest::focusAndSelectionStandOut() {
  QFETCH(QPalette, palette);
  const QPalette before = QApplication::palette();
  // The colours change while the tree is up, from some that the tree had to mend and that differ
  // from the new ones in the selection's colour alone.
  QPalette pale = palette;
  pale.setColor(QPalette::Highlight, QColor(0xe0, 0xf0, 0xff));
  QApplication::setPalette(pale);
  QApplication::setPalette(palette);
  const QModelIndex folder = Expanded({"桌面", "Folder10"});
  QVERIFY(folder.isValid());
  tree_->setCurrentIndex(folder);
  tree_->activateWindow();
  tree_->setFocus();
  QVERIFY(QTest::qWaitForWindowActive(tree_.get()));
  QTRY_VERIFY(tree_->hasFocus());
  const QImage shown = tree_->viewport()->grab().toImage();
  QApplication::setPalette(before);

  const QRect item = tree_->visualRect(folder);
  const int x = std::min(item.left() + item.width() * 3 / 4, shown.width() - 8);
  const QColor frame = shown.pixelColor(x, item.top());
  const QColor fill = shown.pixelColor(x, item.center().y());
  const QColor background = shown.pixelColor(x, shown.height() - 4);
  QVERIFY(item.bottom() < shown.height() - 4);
  using kestrova::tree::ContrastRatio;
  qInfo("frame %s on fill %s: %.2f; fill on background %s: %.2f", qPrintable(frame.name()),
        qPrintable(fill.name()), ContrastRatio(frame, fill), qPrintable(background.name()),
        ContrastRatio(fill, background));
  QVERIFY(ContrastRatio(frame, fill) >= 3.0);
  QVERIFY(ContrastRatio(fill, background) >= 3.0);
  QCOMPARE(background, palette.color(QPalette::Active, QPalette::Base));
  // The desktop's own fill, where it stands out already.
  const QColor own = palette.color(QPalette::Active, QPalette::Highlight);
  if (ContrastRatio(own, background) >= 3.0) QCOMPARE(fill, own);
}

}  // namespace

int main(int argc, char** argv) {
  // A home of its own, whose desktop holds the folders made here, and a launcher that writes down
  // what it was given, or fails as xdg-open does when it finds no way to open.
  const TTempTree home;
  ::setenv("HOME", home.Root().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  for (const char* folder :
       {"Desktop", "Desktop/Folder10", "Desktop/folder2", "Desktop/.hidden", "Desktop/empty",
        "Desktop/caf\xE9", "Desktop/notes\u2028x\u200B", "Desktop/slow", "Desktop/slow/b10",
        "Desktop/slow/a", "Desktop/slow/b2", "Desktop/deep", "Desktop/deep/Folder10",
        "Desktop/.hidden/sub", "Desktop/.hidden/sub/.inner", "Desktop/.other", "bin", "nobin"}) {
    home.Folder(folder);
  }
  home.File("Desktop/file");
  home.Link("第1层的文件夹/第2层的文件夹", "Desktop/deep/link");
  std::string deep = "Desktop/deep";
  for (int level = 1; level <= 8; ++level) {
    deep += "/第" + std::to_string(level) + "层的文件夹";
    home.Folder(deep);
  }
  {
    std::ofstream launcher(home.Path("bin/xdg-open"));
    launcher << "#!/bin/sh\n"
                "if [ -n \"$LAUNCH_FAILS\" ]; then\n"
                "  echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                "  exit 4\n"
                "fi\n"
                "printf '%s' \"$1\" > \"$LAUNCHED\"\n";
  }
  ::chmod(home.Path("bin/xdg-open").c_str(), 0755);
  ::setenv("PATH", (home.Path("bin") + ":" + std::getenv("PATH")).c_str(), 1);

  QApplication application(argc, argv);
  ShellTreeViewTest test(home);
  return QTest::qExec(&test, argc, argv);
}

#include "shellTreeViewTest.moc"
