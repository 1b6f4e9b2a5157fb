// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// The windows as a user drives them, offscreen: the folder tree and the path field, the Output
// command from the button and the menu, the error display, the About dialog, the splitter, a
// folder opened from the command line or dropped on the window, the tree read again, and the
// listing saved and printed.
#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "about.h"
#include "displayText.h"
#include "documentCommands.h"
#include "documentSinks.h"
#include "errorDisplay.h"
#include "hostileTree.h"
#include "kestrovaApplication.h"
#include "outcomeTexts.h"
#include "outputDirTree.h"
#include "outputPane.h"
#include "pathEncoding.h"
#include "pathField.h"
#include "previewPages.h"
#include "printPreview.h"
#include "recordingSink.h"
#include "runCommand.h"
#include "selectDir.h"
#include "shellFolderModel.h"
#include "shellTreeView.h"
#include "statusBar.h"
#include "statusRecorder.h"
#include "tempTree.h"
#include "testFs.h"

using kestrova::testing::ReadAll;
using kestrova::testing::TTempTree;
using kestrova::testing::TTestFs;

namespace {

template <typename T>
T* Child(const char* name) {
  T* child = FormSelectDir->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

// The listing runs off the window's thread: waits for it to end.
bool RunEnds() {
  return QTest::qWaitFor([] { return !FormSelectDir->Running(); }, 30000);
}

// The descriptors of the process that name something below `path`.
QStringList OpenBelow(const std::string& path) {
  QStringList open;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = fd.symLinkTarget();
    if (target.startsWith(QString::fromStdString(path))) open << target;
  }
  return open;
}

// Runs `act` on the modal widget once one other than `over` is up; `act` must close it.
void WhenModal(std::function<void(QWidget*)> act, const QWidget* over = nullptr) {
  QTimer::singleShot(20, qApp, [act, over] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != over) {
      act(modal);
    } else {
      WhenModal(act, over);
    }
  });
}

// Runs `act` on the next message box once one is up; `act` must close it.
void WhenMessageBox(std::function<void(QMessageBox*)> act) {
  QTimer::singleShot(20, qApp, [act] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      act(box);
    } else {
      WhenMessageBox(act);
    }
  });
}

// Whether `window` has the keyboard: Qt's window active first, then the application's record of
// it, which the shortcuts go by and which may follow a moment later.
bool KeyboardIn(QWidget* window) {
  return QTest::qWaitForWindowActive(window) &&
         QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Chooses the item `text` of the pane's context menu, opened as a right click opens it.
void ChooseFromPaneMenu(TOutputPane* pane, const QString& text) {
  QTimer::singleShot(0, qApp, [text] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    // After "复制", "全选" and the folding, past a separator.
    const QStringList expected{"复制",     "全选",     "", "折叠",      "展开",
                               "全部折叠", "全部展开", "", "另存为...", "打印..."};
    if (items != expected) menu->close();  // a failure, not a menu left waiting for the timeout
    QCOMPARE(items, expected);
    for (QAction* action : menu->actions()) {
      if (action->text() == text) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                          pane->viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(pane->viewport(), &event);
}

// Runs the command as it is reached from `place`: "menu", "context menu" or "keys".
void Reach(const QString& place, const char* action, const QString& item, Qt::Key key) {
  auto* pane = FormSelectDir->findChild<TOutputPane*>(QStringLiteral("RichEditOutput"));
  if (place == "menu") {
    FormSelectDir->findChild<QAction*>(QString::fromLatin1(action))->trigger();
  } else if (place == "context menu") {
    ChooseFromPaneMenu(pane, item);
  } else {
    FormSelectDir->activateWindow();
    QVERIFY(KeyboardIn(FormSelectDir));
    pane->setFocus();
    QTest::keyClick(pane, key, Qt::ControlModifier);
  }
}

// The document kestrova-list writes for `path`, made here with the same writers.
std::string DocumentOf(const std::string& path, kestrova::TDocumentFormat format) {
  std::string bytes;
  kestrova::TStringOutput out(bytes);
  const auto document = kestrova::MakeDocumentSink(format, out, {kestrova::DisplayText(path)});
  kestrova::testing::TStatusRecorder ignored;
  kestrova::RunOutputCommand(path, *document, ignored);
  document->Finish();
  out.Flush();
  return bytes;
}

// Types `path` as the file's name in a file dialog, as a user may, and accepts it.
void ChooseFile(QFileDialog* dialog, const std::string& path) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name);
  name->setText(QString::fromStdString(path));
  // QDialog's accept is public, and calls the file dialog's own.
  static_cast<QDialog*>(dialog)->accept();
}

// Chooses printing to the PDF file `pdf` in the print dialog, and prints; `proposed`, where given,
// takes the file the dialog proposed.
void PrintToPdf(QWidget* modal, const std::string& pdf, QString* proposed = nullptr) {
  auto* dialog = qobject_cast<QPrintDialog*>(modal);
  QVERIFY(dialog);
  dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
  // Where no printer is set up, the dialog offers a PDF file alone, named in a field of its own.
  auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
  QVERIFY(file);
  if (proposed != nullptr) *proposed = file->text();
  file->setText(QString::fromStdString(pdf));
  dialog->accept();
}

// What pdfinfo says of `field` ("Title", "Creator", "Page size").
QString PdfInfo(const std::string& pdf, const QString& field) {
  const TTempTree scratch;
  const QString info = QString::fromStdString(
      kestrova::testing::RunCommand(scratch, "pdfinfo", "'" + pdf + "'").out);
  for (const QString& line : info.split('\n')) {
    if (line.startsWith(field + ':')) return line.section(':', 1).trimmed();
  }
  return {};
}

// The box of everything pdftotext finds on page `page` of `pdf`, in points.
QRectF PdfInk(const std::string& pdf, int page) {
  const TTempTree scratch;
  const QString boxes = QString::fromStdString(
      kestrova::testing::RunCommand(scratch, "pdftotext",
                                    QStringLiteral("-bbox -f %1 -l %1 '%2' -")
                                        .arg(page)
                                        .arg(QString::fromStdString(pdf))
                                        .toStdString())
          .out);
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re"));
  QRectF ink;
  for (const QRegularExpressionMatch& match : word.globalMatch(boxes)) {
    ink |= QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                  QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
  }
  return ink;
}

// What pdftotext reads on each page of a PDF.
QStringList PdfPages(const std::string& pdf) {
  const TTempTree scratch;
  const kestrova::testing::TRun info =
      kestrova::testing::RunCommand(scratch, "pdfinfo", "'" + pdf + "'");
  const QString pages = QString::fromStdString(info.out).section(QStringLiteral("Pages:"), 1);
  QStringList texts;
  for (int page = 1; page <= pages.section('\n', 0, 0).trimmed().toInt(); ++page) {
    texts << QString::fromStdString(
        kestrova::testing::RunCommand(scratch, "pdftotext",
                                      QStringLiteral("-f %1 -l %1 -layout '%2' -")
                                          .arg(page)
                                          .arg(QString::fromStdString(pdf))
                                          .toStdString())
            .out);
  }
  return texts;
}

class WindowsTest : public QObject {
  Q_OBJECT

 public:
  // `share`, where FUSE can be used: a mount whose folder "hung" does not answer until released,
  // reached from the desktop as "share"; `failing`, one whose folder "broken" fails after two
  // entries, reached as "failing".
  WindowsTest(const TTempTree& home, const TTestFs* share, const TTestFs* failing)
      : home_(home), share_(share), failing_(failing) {}

 private Q_SLOTS:
  void initTestCase();
  void selections_data();
  void selections();
  void outputCommand_data();
  void outputCommand();
  void failingRunShowsTheErrorAndLeavesTheWindowUsable();
  void foldersNotReadWholeAreListedAndCounted();
  void chosenFolderThatCannotBeReadIsSaid();
  void stopAnswersWhileTheWalkIsHung_data();
  void stopAnswersWhileTheWalkIsHung();
  void folderThatDoesNotAnswerLeavesTheCommandDisabled();
  void namesAreTextInThePaneAndInTheCopy_data();
  void namesAreTextInThePaneAndInTheCopy();
  void aboutDialogIsOneModalInstance();
  void windowHasTheDesignedLayout();
  void splitterShrinksTheTreeToOnePixel();
  void theWindowFitsASmallScreen();
  void errorText_data();
  void errorText();
  void keyboardReachesTheCommandAndTheMenus_data();
  void keyboardReachesTheCommandAndTheMenus();
  void contextMenusShowTheirKeys();
  void theTreeListsTheFolderChosenThere_data();
  void theTreeListsTheFolderChosenThere();
  void aDoubleClickOnTheArrowOnlyExpands();
  void qtTextsAreChinese();
  void windowIconIsTheInstalledSet();
  void openFolderSelectsItAsAClickWould_data();
  void openFolderSelectsItAsAClickWould();
  void aDroppedFolderIsOpened_data();
  void aDroppedFolderIsOpened();
  void aGoneFolderHandsTheFieldToItsParent();
  void saveFromEachPlace_data();
  void saveFromEachPlace();
  void saveToAFullDiskKeepsTheOldFile();
  void saveRefusesWhatIsNotAFile_data();
  void saveRefusesWhatIsNotAFile();
  void namesAreTextInMessagesAndTheStatusBar();
  void outcomesAreToldInChinese();
  void printFromEachPlace_data();
  void printFromEachPlace();
  void previewFromTheKeyboardAlone();
  void aLargePrintAsksFirst();
  void aPdfOnAFullDiskKeepsTheOldFile();
  void aStoppedPdfKeepsTheOldFile();
  void aHundredThousandLinesPreviewedWithTheWindowAnswering();

 private:
  QModelIndex Find(const QStringList& names) const;
  void Select(const QStringList& names) const;
  std::string Desktop() const { return home_.Path("Desktop"); }

  const TTempTree& home_;
  const TTestFs* share_;
  const TTestFs* failing_;
};

QModelIndex WindowsTest::Find(const QStringList& names) const {
  TShellFolderModel& model = Child<TShellTreeView>("ShellTreeView")->FolderModel();
  QModelIndex at;
  for (const QString& name : names) {
    if (model.canFetchMore(at)) model.fetchMore(at);
    // Subfolders are read off the window's thread: wait for them to be in.
    if (!QTest::qWaitFor([&] { return !model.IsReading(at); })) return {};
    const QModelIndexList found =
        model.match(model.index(0, 0, at), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (found.isEmpty()) return {};
    at = found.front();
  }
  return at;
}

void WindowsTest::Select(const QStringList& names) const {
  const QModelIndex index = Find(names);
  QVERIFY2(index.isValid(), qPrintable(names.join('/')));
  auto* const tree = Child<TShellTreeView>("ShellTreeView");
  tree->setCurrentIndex(index);
  // The folder test answers off the window's thread.
  QTRY_COMPARE(Child<TPathField>("EditSelectedDir")->Path(), tree->SelectedPath());
}

void WindowsTest::initTestCase() {
  FormSelectDir->show();
  QVERIFY(QTest::qWaitForWindowExposed(FormSelectDir));
  // Once filled, the tree selects its root, the desktop folder, as if the user had.
  QTRY_COMPARE(Child<TPathField>("EditSelectedDir")->Path(), Desktop());
  QVERIFY(Child<QAction>("ActionOutPut")->isEnabled());
  QCOMPARE(Child<QLineEdit>("EditSelectedDir")->text().toStdString(), Desktop());
  // Nothing to save or print yet.
  QVERIFY(!Child<QAction>("ActionSaveAs")->isEnabled());
  QVERIFY(!Child<QAction>("ActionPrint")->isEnabled());
}

void WindowsTest::selections_data() {
  QTest::addColumn<QStringList>("node");
  QTest::addColumn<bool>("deleteFirst");
  QTest::addColumn<QString>("field");  // empty: the field keeps the desktop's path
  QTest::addColumn<bool>("enabled");
  QTest::newRow("folder") << QStringList{"桌面", "sample", "docs"} << false
                          << QString::fromStdString(Desktop() + "/sample/docs") << true;
  QTest::newRow("root") << QStringList{"桌面", "计算机", "/"} << false << "/" << true;
  QTest::newRow("virtual") << QStringList{"桌面", "计算机"} << false << QString() << false;
  QTest::newRow("deleted") << QStringList{"桌面", "doomed"} << true << QString() << false;
  // The tree and the path field show a name as the listing does.
  QTest::newRow("line separator") << QStringList{"桌面", "p\\xE2\\x80\\xA9q\\xEF\\xBB\\xBF"}
                                  << false
                                  << QString::fromStdString(Desktop() +
                                                            "/p\\xE2\\x80\\xA9q\\xEF\\xBB\\xBF")
                                  << true;
}

void WindowsTest::selections() {
  QFETCH(QStringList, node);
  QFETCH(bool, deleteFirst);
  QFETCH(QString, field);
  QFETCH(bool, enabled);
  Select({"桌面"});
  const QModelIndex target = Find(node);
  QVERIFY(target.isValid());
  if (deleteFirst) QVERIFY(QDir().rmdir(QString::fromStdString(Desktop() + "/doomed")));

  Child<TShellTreeView>("ShellTreeView")->setCurrentIndex(target);

  // The folder test answers off the window's thread.
  const QString expected = field.isEmpty() ? QString::fromStdString(Desktop()) : field;
  QTRY_COMPARE(Child<QLineEdit>("EditSelectedDir")->text(), expected);
  QTRY_COMPARE(Child<QAction>("ActionOutPut")->isEnabled(), enabled);
  // The button and the menu item follow the one action.
  QCOMPARE(Child<QPushButton>("ButtonOutput")->isEnabled(), enabled);
  QCOMPARE(Child<QAction>("N3")->isEnabled(), enabled);
}

void WindowsTest::outputCommand_data() {
  QTest::addColumn<bool>("fromMenu");
  QTest::newRow("button") << false;
  QTest::newRow("menu") << true;
}

// The listing runs on a thread of its own and comes into the pane in batches: the lines, their
// attributes and their order are still exactly those of the walk, on a tree made to trip it.
void WindowsTest::outputCommand() {
  QFETCH(bool, fromMenu);
  Select({"桌面", "hostile"});
  const std::string path = Desktop() + "/hostile";
  kestrova::TRecordingSink expected;
  kestrova::testing::TStatusRecorder ignored;
  kestrova::RunOutputCommand(path, expected, ignored);
  auto* pane = Child<TOutputPane>("RichEditOutput");
  auto* button = Child<QPushButton>("ButtonOutput");

  for (int run = 0; run < 2; ++run) {  // the second run clears the pane first
    if (fromMenu) {
      Child<QAction>("N3")->trigger();
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(RunEnds());
    QCOMPARE(pane->LineCount(), expected.Lines().size());
    for (std::size_t i = 0; i < expected.Lines().size(); ++i) {
      QVERIFY2(pane->Line(i) == expected.Lines()[i], expected.Lines()[i].text.c_str());
    }
    QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("输出完成！"));
    QCOMPARE(button->text(), QStringLiteral("输出"));
    QCOMPARE(Child<QAction>("N3")->text(), QStringLiteral("输出"));
    // The lines came in below the view, which stayed where it was, at the top.
    QCOMPARE(pane->FirstVisibleLine(), std::size_t{0});
    QVERIFY(Child<QWidget>("ShellTreeView")->isEnabled());
  }
}

// The pane is full: the run ends where it stands, its thread closes every folder it opened, the
// lines so far stay, the status stays as the run left it, and the error is shown.
void WindowsTest::failingRunShowsTheErrorAndLeavesTheWindowUsable() {
  Select({"桌面", "hostile"});
  auto* pane = Child<TOutputPane>("RichEditOutput");
  pane->SetLineCapacity(3);
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    caption = box->windowTitle();
    text = box->text();
    QCOMPARE(box->textFormat(), Qt::PlainText);
    icon = box->icon();
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });

  Child<QAction>("ActionOutPut")->trigger();

  QTRY_COMPARE(caption, QStringLiteral("Kestrova"));
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QVERIFY(!FormSelectDir->Running());
  QCOMPARE(text, QStringLiteral("RichEdit line insertion error."));
  QCOMPARE(icon, QMessageBox::Critical);
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(pane->LineCount(), std::size_t{3});
  QCOMPARE(pane->Line(0).text, Desktop() + "/hostile");
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("正在输出..."));
  QTRY_COMPARE(OpenBelow(Desktop()), QStringList());

  pane->SetLineCapacity(TOutputPane::kLineCapacity);
  QVERIFY(Child<QAction>("ActionOutPut")->isEnabled());
  QCOMPARE(Child<QPushButton>("ButtonOutput")->text(), QStringLiteral("输出"));
  QTest::mouseClick(Child<QPushButton>("ButtonOutput"), Qt::LeftButton);
  QVERIFY(RunEnds());
  QVERIFY(pane->LineCount() > 3);
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("输出完成！"));
}

// A folder whose reading fails part-way is listed as far as it was read, and one that fails at
// once with nothing beneath it, as the walk lists them; the status says how many of each there
// were, and its tool tip and its description to screen readers how many folders the listing
// entered and how many files it listed. Saved as JSON, the listing says which folder was which.
void WindowsTest::foldersNotReadWholeAreListedAndCounted() {
  if (failing_ == nullptr) QSKIP("FUSE cannot be used here");
  Select({"桌面", "failing"});
  const std::string path = Desktop() + "/failing";
  kestrova::TRecordingSink expected;
  kestrova::testing::TStatusRecorder ignored;
  kestrova::RunOutputCommand(path, expected, ignored);
  auto* pane = Child<TOutputPane>("RichEditOutput");

  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());

  QCOMPARE(pane->LineCount(), expected.Lines().size());
  for (std::size_t i = 0; i < expected.Lines().size(); ++i) {
    QVERIFY2(pane->Line(i) == expected.Lines()[i], expected.Lines()[i].text.c_str());
  }
  auto* status = Child<TStatusBar>("StatusBar");
  QCOMPARE(status->StatusText(),
           QStringLiteral("输出完成！（1 个文件夹无法打开，1 个文件夹未能完整读取）"));
  // Each folder entered has a closing line; each file line starts its entry with "(".
  std::size_t folders = 0, files = 0;
  for (const kestrova::TRecordedLine& line : expected.Lines()) {
    folders += line.text.ends_with("└█") ? 1 : 0;
    const std::size_t name = kestrova::NameStart(line.text);
    files += name > 0 && line.text[name - 1] == ')' ? 1 : 0;
  }
  const QString counts = QStringLiteral("%1 个文件夹，%2 个文件").arg(folders).arg(files);
  QCOMPARE(status->findChild<QLabel*>()->toolTip(), counts);
  QCOMPARE(status->accessibleDescription(), counts);

  const TTempTree saved;
  const std::string file = saved.Path("failing.json");
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    ChooseFile(dialog, file);
  });
  Child<QAction>("ActionSaveAs")->trigger();
  QTRY_COMPARE(status->StatusText(), QStringLiteral("已保存：") + QString::fromStdString(file));
  // Told apart in JSON, though their lines look alike; the counts stay with the listing.
  const std::string json = ReadAll(file);
  QVERIFY2(json.find(R"("status":"notOpened","error":"EIO")") != std::string::npos, json.c_str());
  QVERIFY2(json.find(R"("status":"readInPart","error":"EIO")") != std::string::npos, json.c_str());
  QCOMPARE(status->accessibleDescription(), counts);

  // A new listing takes the last one's counts away until it has its own.
  Child<QAction>("ActionOutPut")->trigger();
  QCOMPARE(status->accessibleDescription(), QString());
  QVERIFY(RunEnds());
  QCOMPARE(status->accessibleDescription(), counts);
}

// The chosen folder itself, gone since it was chosen: the heading alone, as designed, and the
// status says it could not be read and why.
void WindowsTest::chosenFolderThatCannotBeReadIsSaid() {
  Select({"桌面", "going"});
  QVERIFY(QDir().rmdir(QString::fromStdString(Desktop() + "/going")));
  auto* pane = Child<TOutputPane>("RichEditOutput");

  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());

  QCOMPARE(pane->LineCount(), std::size_t{1});
  QCOMPARE(pane->Line(0).text, Desktop() + "/going");
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(),
           QStringLiteral("输出完成！（无法读取所选文件夹：文件夹不存在）"));
  Child<TShellTreeView>("ShellTreeView")->setCurrentIndex(Find({"桌面"}));
}

void WindowsTest::stopAnswersWhileTheWalkIsHung_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Esc in the pane") << "Esc";
  QTest::newRow("button") << "button";
  QTest::newRow("menu") << "menu";
  QTest::newRow("closing the window") << "close";
  QTest::newRow("Ctrl+Q") << "Ctrl+Q";
}

// The walk waits for a folder that never answers: the lines so far show, the window goes on, and
// the stop takes effect at once, without waiting for the walk's thread, however it is asked for.
void WindowsTest::stopAnswersWhileTheWalkIsHung() {
  if (share_ == nullptr) QSKIP("FUSE cannot be used here");
  QFETCH(QString, how);
  Select({"桌面", "share"});
  auto* pane = Child<TOutputPane>("RichEditOutput");
  auto* button = Child<QPushButton>("ButtonOutput");
  auto* status = Child<TStatusBar>("StatusBar");
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));

  Child<QAction>("ActionOutPut")->trigger();
  QTRY_VERIFY(pane->LineCount() > 0 && pane->Line(pane->LineCount() - 1).text.ends_with("[hung]"));
  QVERIFY(FormSelectDir->Running());
  QCOMPARE(button->text(), QStringLiteral("停止"));
  QCOMPARE(Child<QAction>("N3")->text(), QStringLiteral("停止"));
  QVERIFY(!Child<QWidget>("ShellTreeView")->isEnabled());
  QVERIFY(!Child<QAction>("N4")->isEnabled());
  // A listing is saved or printed once it is whole.
  QVERIFY(!Child<QAction>("ActionSaveAs")->isEnabled());
  QVERIFY(!Child<QAction>("ActionPrint")->isEnabled());
  QTRY_VERIFY2(status->StatusText().startsWith(QStringLiteral("正在输出... 已输出 ")) &&
                   status->StatusText().endsWith(QStringLiteral("个文件夹（按 Esc 停止）")),
               qPrintable(status->StatusText()));
  const std::size_t lines = pane->LineCount();

  QElapsedTimer stopping;
  stopping.start();
  if (how == "Esc") {
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Escape);
  } else if (how == "button") {
    QTest::mouseClick(button, Qt::LeftButton);
  } else if (how == "menu") {
    Child<QAction>("N3")->trigger();
  } else if (how == "close") {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(FormSelectDir->close());
  } else {
    QApplication::setQuitOnLastWindowClosed(false);
    QTest::keyClick(FormSelectDir->focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  }
  QVERIFY(!FormSelectDir->Running());
  QVERIFY2(stopping.elapsed() < 5000, "stopping waited for the walk");

  QCOMPARE(button->text(), QStringLiteral("输出"));
  QVERIFY(Child<QWidget>("ShellTreeView")->isEnabled());
  QVERIFY(Child<QAction>("N4")->isEnabled());
  QTest::qWait(50);
  QCOMPARE(pane->LineCount(), lines);  // nothing more, not even a closing line
  if (how == "close" || how == "Ctrl+Q") {
    QVERIFY(!FormSelectDir->isVisible());
    FormSelectDir->show();
    QVERIFY(QTest::qWaitForWindowExposed(FormSelectDir));
    QApplication::setQuitOnLastWindowClosed(true);
  } else {
    QCOMPARE(status->StatusText(),
             QStringLiteral("输出已停止：已输出 %1 行，")
                     .arg(QLocale(QLocale::Chinese).toString(static_cast<qulonglong>(lines))) +
                 status->StatusText().section(QStringLiteral("，"), 1));
  }
}

// The folder test of a selection on a mount that does not answer never holds up the window: after
// a while the command is disabled and the status bar says why, and the answer, when it comes, is
// still followed.
void WindowsTest::folderThatDoesNotAnswerLeavesTheCommandDisabled() {
  if (share_ == nullptr) QSKIP("FUSE cannot be used here");
  Select({"桌面", "share"});
  auto* action = Child<QAction>("ActionOutPut");
  auto* status = Child<TStatusBar>("StatusBar");
  const QString before = status->StatusText();
  const QModelIndex hung = Find({"桌面", "share", "hung"});
  QVERIFY(hung.isValid());
  const std::string path = Desktop() + "/share/hung";

  Child<TShellTreeView>("ShellTreeView")->setCurrentIndex(hung);
  QTRY_VERIFY(!action->isEnabled());
  QCOMPARE(status->StatusText(),
           QStringLiteral("正在等待文件夹响应：") + QString::fromStdString(path));
  QCOMPARE(Child<TPathField>("EditSelectedDir")->Path(), Desktop() + "/share");

  share_->Release();
  QTRY_VERIFY(action->isEnabled());
  QCOMPARE(Child<TPathField>("EditSelectedDir")->Path(), path);
  QCOMPARE(status->StatusText(), before);
}

void WindowsTest::namesAreTextInThePaneAndInTheCopy_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("line");  // the file's line, in the pane and in the copied text
  QTest::addColumn<QString>("html");  // the same in the copied HTML
  QTest::newRow("markup")
      << "markup"
      << "├(1)<b>x<i>&amp;"
      << "<span style=\"color:#ff0000\">├(1)&lt;b&gt;x&lt;i&gt;&amp;amp;</span>";
  // A line separator would start a line that reads as an entry of its own.
  QTest::newRow("line separator") << "separator"
                                  << "├(1)notes.txt\\xE2\\x80\\xA8│  ├(2)passwords.txt"
                                  << "<span style=\"color:#ff0000\">├(1)notes.txt\\xE2\\x80\\xA8│ "
                                     "&nbsp;├(2)passwords.txt</span>";
}

void WindowsTest::namesAreTextInThePaneAndInTheCopy() {
  QFETCH(QString, folder);
  QFETCH(QString, line);
  QFETCH(QString, html);
  Select({"桌面", folder});
  auto* pane = Child<TOutputPane>("RichEditOutput");
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  QCOMPARE(pane->LineCount(), std::size_t{3});
  QCOMPARE(QString::fromStdString(pane->Line(1).text), line);

  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QVERIFY(copied);
  const QString text = QString::fromStdString(Desktop() + "/") + folder + "\n" + line + "\n└█";
  QCOMPARE(copied->text(), text);
  const QString copiedHtml = copied->html();
  QVERIFY2(copiedHtml.contains(html), qPrintable(copiedHtml));
  QVERIFY(copiedHtml.contains("<span style=\"color:#0000ff;font-weight:bold\">"));
  QVERIFY(!copiedHtml.contains("<b>"));

  // What was copied stays on the clipboard when the pane moves on to another listing.
  Select({"桌面", "sample"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  QCOMPARE(QApplication::clipboard()->text(), text);
}

void WindowsTest::aboutDialogIsOneModalInstance() {
  const TFormAbout* const first = FormAbout;
  QStringList seen;
  for (int showing = 0; showing < 2; ++showing) {
    WhenModal([&, showing](QWidget* modal) {
      QCOMPARE(modal, FormAbout);
      QVERIFY(FormAbout->isModal());
      seen << modal->windowTitle() << modal->findChild<QLabel*>("Label2")->text();
      // The first showing ends with "确定", the second with the close box.
      if (showing == 0) {
        QTest::mouseClick(modal->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
      } else {
        modal->close();
      }
    });
    Child<QAction>("N4")->trigger();
    QVERIFY(!FormAbout->isVisible());
    QCOMPARE(FormAbout, first);
  }
  QCOMPARE(seen, (QStringList{"关于...", "版        本：1.0", "关于...", "版        本：1.0"}));
  QCOMPARE(FormAbout->minimumSize(), QSize(339, 240));
  QCOMPARE(FormAbout->maximumSize(), QSize(339, 240));
  QVERIFY(
      !(FormAbout->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
  QVERIFY(FormSelectDir->isVisible());
}

void WindowsTest::windowHasTheDesignedLayout() {
  QCOMPARE(FormSelectDir->windowTitle(), QStringLiteral("Kestrova"));
  QVERIFY(FormSelectDir->windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(FormSelectDir->windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(FormSelectDir->minimumSize(), FormSelectDir->maximumSize());
  auto* status = Child<TStatusBar>("StatusBar");
  const QWidget* panel = Child<QWidget>("Panel1");
  const QWidget* client = Child<QWidget>("ClientArea");
  QCOMPARE(client->width(), 762);
  QCOMPARE(client->height() + status->height(), 570);
  // The panel ends where the status bar begins, so nothing of the tree or the pane is hidden.
  QCOMPARE(panel->mapTo(FormSelectDir, QPoint(0, panel->height())).y(), status->y());
  // The path field is announced by its label.
  QCOMPARE(Child<QLabel>("Label1")->buddy(), Child<QWidget>("EditSelectedDir"));
  QCOMPARE(QAccessible::queryAccessibleInterface(Child<QWidget>("EditSelectedDir"))
               ->text(QAccessible::Name),
           QStringLiteral("选择的目录："));
  QCOMPARE(QAccessible::queryAccessibleInterface(Child<QWidget>("ShellTreeView"))
               ->text(QAccessible::Name),
           QStringLiteral("目录树"));
  // The pane starts in its designed font, unzoomed.
  QCOMPARE(Child<TOutputPane>("RichEditOutput")->TextFont(),
           Child<TOutputPane>("RichEditOutput")->font());
  QCOMPARE(Child<TOutputPane>("RichEditOutput")->font().pointSize(), 8);
  for (const char* menu : {"N1", "N2"}) {
    for (const QAction* item : Child<QMenu>(menu)->actions()) {
      QVERIFY(item->shortcut().isEmpty());
      QVERIFY(!item->text().contains('&'));
    }
  }
}

void WindowsTest::splitterShrinksTheTreeToOnePixel() {
  auto* splitter = Child<QSplitter>("Splitter1");
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  send(QEvent::MouseMove, grip - QPoint(400, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, grip - QPoint(400, 0), Qt::NoButton);

  QCOMPARE(Child<QWidget>("ShellTreeView")->width(), 1);
  QCOMPARE(Child<QWidget>("RichEditOutput")->width(), splitter->width() - 1 - handle->width());
  splitter->setSizes({161, 591});
}

// 1920 x 1080 at 200 %: the designed window is taller than the screen. It takes the screen's
// available area, all of it in sight, the status bar and the foot of the panel too, and gives the
// design back where there is room for it.
void WindowsTest::theWindowFitsASmallScreen() {
  const QRect available(0, 0, 960, 540);
  FormSelectDir->FitIn(available);
  QTRY_VERIFY(available.contains(FormSelectDir->frameGeometry()));
  QCOMPARE(FormSelectDir->frameGeometry().bottom(), available.bottom());
  auto* status = Child<TStatusBar>("StatusBar");
  const QWidget* panel = Child<QWidget>("Panel1");
  QCOMPARE(panel->mapTo(FormSelectDir, QPoint(0, panel->height())).y(), status->y());
  QCOMPARE(status->mapTo(FormSelectDir, QPoint(0, status->height())).y(), FormSelectDir->height());
  for (const char* part : {"ShellTreeView", "RichEditOutput", "EditSelectedDir", "ButtonOutput"}) {
    const QWidget* widget = Child<QWidget>(part);
    const QRect shown(widget->mapTo(FormSelectDir, QPoint(0, 0)), widget->size());
    QVERIFY2(FormSelectDir->rect().contains(shown) && shown.height() > 20, part);
  }
  QVERIFY(!(FormSelectDir->windowFlags() & Qt::WindowMaximizeButtonHint));

  // Narrower still: the button stays right of the field, in sight.
  FormSelectDir->FitIn(QRect(0, 0, 640, 480));
  QTRY_VERIFY(QRect(0, 0, 640, 480).contains(FormSelectDir->frameGeometry()));
  const QRect button = Child<QWidget>("ButtonOutput")->geometry();
  QVERIFY(Child<QWidget>("EditSelectedDir")->geometry().right() < button.left());
  QVERIFY(button.right() < Child<QWidget>("ClientArea")->width());

  FormSelectDir->FitIn(FormSelectDir->screen()->availableGeometry());
  QTRY_COMPARE(Child<QWidget>("ClientArea")->width(), 762);
  QCOMPARE(Child<QWidget>("ClientArea")->height() + status->height(), 570);
}

void WindowsTest::errorText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "RichEdit line insertion error"
                          << "RichEdit line insertion error.";
  QTest::newRow("full stop") << "Done."
                             << "Done.";
  QTest::newRow("sorts before") << "Stop!"
                                << "Stop!";
  QTest::newRow("chinese") << "出错"
                           << "出错.";
  QTest::newRow("empty") << ""
                         << "";
}

void WindowsTest::errorText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorDisplayText(message), shown);
}

void WindowsTest::keyboardReachesTheCommandAndTheMenus_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("thenReturn");  // in the menu that the key opened
  QTest::addColumn<QString>("reaches");  // "output": the listing runs; else the menu reached
  QTest::newRow("Return") << int(Qt::Key_Return) << false << "output";
  QTest::newRow("Enter") << int(Qt::Key_Enter) << false << "output";
  QTest::newRow("Space") << int(Qt::Key_Space) << false << "output";
  QTest::newRow("F10") << int(Qt::Key_F10) << false << "N1";
  QTest::newRow("F10 then Return") << int(Qt::Key_F10) << true << "output";
  QTest::newRow("lone Alt") << int(Qt::Key_Alt) << false << "N1";
}

void WindowsTest::keyboardReachesTheCommandAndTheMenus() {
  QFETCH(int, key);
  QFETCH(bool, thenReturn);
  QFETCH(QString, reaches);
  Select({"桌面", "sample"});
  auto* pane = Child<TOutputPane>("RichEditOutput");
  pane->Clear();
  auto* button = Child<QPushButton>("ButtonOutput");
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));
  button->setFocus();
  if (key == Qt::Key_Alt) {
    QTest::keyPress(button, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(button, Qt::Key_Alt, Qt::NoModifier);
  } else {
    QTest::keyClick(button, Qt::Key(key));
  }
  if (key == Qt::Key_F10) {
    // "操作" opens with its first item, "输出", highlighted.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu, Child<QMenu>("N1"));
    QCOMPARE(menu->activeAction(), Child<QAction>("N3"));
    if (thenReturn) QTest::keyClick(menu, Qt::Key_Return);
  }

  if (reaches == "output") {
    QVERIFY(RunEnds());
    QCOMPARE(pane->LineCount(), std::size_t{6});
    QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("输出完成！"));
    return;
  }
  auto* bar = Child<QMenuBar>("MainMenu");
  QCOMPARE(bar->activeAction(), Child<QMenu>("N1")->menuAction());
  QCOMPARE(pane->LineCount(), std::size_t{0});
  // Esc leaves the menu bar, closing the menu first where one opened.
  for (int i = 0; i < 2 && (bar->activeAction() || QApplication::activePopupWidget()); ++i) {
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : bar;
    QTest::keyClick(target, Qt::Key_Escape);
  }
  QTRY_VERIFY(!QApplication::activePopupWidget());
}

// The items of the context menu open in `widget` by the menu key, with the keys they show; the
// menu is closed again.
QList<std::pair<QString, QKeySequence>> ContextMenuOf(QWidget* widget, QPoint at) {
  QList<std::pair<QString, QKeySequence>> items;
  QTimer::singleShot(0, qApp, [&items] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
      items.append({action->text(), action->isShortcutVisibleInContextMenu() ? action->shortcut()
                                                                             : QKeySequence()});
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  return items;
}

// Each context menu shows the keys of its items, the menu bar's none (windowHasTheDesignedLayout).
void WindowsTest::contextMenusShowTheirKeys() {
  Select({"桌面", "sample"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  auto* pane = Child<TOutputPane>("RichEditOutput");
  using TItems = QList<std::pair<QString, QKeySequence>>;
  QCOMPARE(ContextMenuOf(pane->viewport(), {20, 20}),
           (TItems{{"复制", QKeySequence::Copy},
                   {"全选", QKeySequence::SelectAll},
                   {"", {}},
                   {"折叠", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
                   {"展开", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
                   {"全部折叠", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketLeft)},
                   {"全部展开", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketRight)},
                   {"", {}},
                   {"另存为...", QKeySequence::Save},
                   {"打印...", QKeySequence::Print}}));
  auto* tree = Child<TShellTreeView>("ShellTreeView");
  QCOMPARE(ContextMenuOf(tree->viewport(), tree->visualRect(tree->currentIndex()).center()),
           (TItems{{"输出", QKeySequence(Qt::Key_Return)},
                   {"", {}},
                   {"打开", {}},
                   {"复制路径", {}},
                   {"", {}},
                   {"刷新", QKeySequence(Qt::Key_F5)}}));
}

void WindowsTest::theTreeListsTheFolderChosenThere_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Return") << "Return";
  QTest::newRow("Enter") << "Enter";
  QTest::newRow("a double click on the name") << "double click";
  QTest::newRow("its context menu") << "menu";
  // The keys move on and choose faster than the folder test answers: the folder listed is the
  // one chosen, not the one selected before.
  QTest::newRow("Down then Return at once") << "Down, Return";
}

void WindowsTest::theTreeListsTheFolderChosenThere() {
  QFETCH(QString, how);
  auto* tree = Child<TShellTreeView>("ShellTreeView");
  auto* pane = Child<TOutputPane>("RichEditOutput");
  pane->Clear();
  const QModelIndex docs = Find({"桌面", "sample", "docs"});
  QVERIFY(docs.isValid());
  tree->expand(docs.parent());
  Select({"桌面", "sample"});
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));
  tree->setFocus();
  if (how == "Down, Return") {
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentIndex(), docs);
    QTest::keyClick(tree, Qt::Key_Return);
  } else {
    Select({"桌面", "sample", "docs"});
    if (how == "Return") {
      QTest::keyClick(tree, Qt::Key_Return);
    } else if (how == "Enter") {
      QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == "double click") {
      // A double click as the window system gives it: a click, then the second press.
      const QPoint name = tree->visualRect(docs).center();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, name);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    } else {
      QTimer::singleShot(0, qApp, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("输出"));
        menu->setActiveAction(menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
      });
      const QPoint at = tree->visualRect(docs).center();
      QContextMenuEvent event(QContextMenuEvent::Keyboard, at, tree->viewport()->mapToGlobal(at));
      QApplication::sendEvent(tree->viewport(), &event);
    }
  }
  QTRY_VERIFY(pane->LineCount() > 0);
  QVERIFY(RunEnds());
  QCOMPARE(pane->Line(0).text, Desktop() + "/sample/docs");
  QVERIFY(!tree->isExpanded(docs));
}

// The arrow beside a folder expands and collapses it, double-clicked or not, and lists nothing.
void WindowsTest::aDoubleClickOnTheArrowOnlyExpands() {
  auto* tree = Child<TShellTreeView>("ShellTreeView");
  auto* pane = Child<TOutputPane>("RichEditOutput");
  pane->Clear();
  const QModelIndex sample = Find({"桌面", "sample"});
  QVERIFY(sample.isValid());
  tree->collapse(sample);
  Select({"桌面", "sample"});
  const QRect row = tree->visualRect(sample);
  const QPoint arrow(row.left() - tree->indentation() / 2, row.center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
  QTRY_VERIFY(tree->isExpanded(sample));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
  QTest::qWait(100);
  QVERIFY(!FormSelectDir->Running());
  QCOMPARE(pane->LineCount(), std::size_t{0});
}

void WindowsTest::qtTextsAreChinese() {
  QCOMPARE(
      QMessageBox(QMessageBox::Critical, "", "", QMessageBox::Ok).button(QMessageBox::Ok)->text(),
      QStringLiteral("确定"));
  // The path field's own context menu.
  std::unique_ptr<QMenu> menu(Child<QLineEdit>("EditSelectedDir")->createStandardContextMenu());
  QStringList items;
  for (const QAction* action : menu->actions()) items << action->text();
  QVERIFY2(items.join(' ').contains(QStringLiteral("复制")), qPrintable(items.join(' ')));
}

void WindowsTest::windowIconIsTheInstalledSet() {
  const QIcon icon = QApplication::windowIcon();
  QList<QSize> sizes;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) sizes << QSize(size, size);
  QCOMPARE(icon.availableSizes(), sizes);
  // The 32 px picture is the program's own 16-colour icon, pixel for pixel.
  const QImage designed(QStringLiteral(KESTROVA_SOURCE_DIR "/data/icons/kestrova.xpm"));
  QVERIFY(!designed.isNull());
  QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32),
           designed.convertToFormat(QImage::Format_ARGB32));
}

void WindowsTest::openFolderSelectsItAsAClickWould_data() {
  QTest::addColumn<QByteArray>("given");
  QTest::addColumn<QByteArray>("field");  // empty: the field keeps the desktop's path
  QTest::addColumn<QString>("status");    // empty: as it was
  const QByteArray desktop = QByteArray::fromStdString(Desktop());
  QTest::newRow("a folder") << desktop + "/sample/docs" << desktop + "/sample/docs" << QString();
  QTest::newRow("not UTF-8") << desktop + "/caf\xE9" << desktop + "/caf\xE9" << QString();
  QTest::newRow("a file") << desktop + "/sample/a.txt" << QByteArray()
                          << QStringLiteral("“%1/sample/a.txt”不是文件夹").arg(QString(desktop));
  QTest::newRow("missing") << desktop + "/sample/missing" << QByteArray()
                           << QStringLiteral("“%1/sample/missing”不存在").arg(QString(desktop));
  QTest::newRow("hidden") << desktop + "/sample/.config/app" << desktop + "/sample/.config/app"
                          << QString();
}

// As "kestrova FOLDER" does at start-up: the tree opens at the folder, and the field and the
// command follow through ShellTreeViewChange; what is not a folder is told in the status bar.
void WindowsTest::openFolderSelectsItAsAClickWould() {
  QFETCH(QByteArray, given);
  QFETCH(QByteArray, field);
  QFETCH(QString, status);
  Select({"桌面"});
  auto* statusBar = Child<TStatusBar>("StatusBar");
  statusBar->SetStatusText("");
  auto* tree = Child<TShellTreeView>("ShellTreeView");
  // What was said of the last folder that could not be opened goes with the next one opened.
  FormSelectDir->OpenFolder(Desktop() + "/missing");
  QTRY_VERIFY(statusBar->StatusText().endsWith(QStringLiteral("不存在")));

  FormSelectDir->OpenFolder(given.toStdString());

  const QByteArray shown = field.isEmpty() ? QByteArray::fromStdString(Desktop()) : field;
  if (status.isEmpty()) {
    QTRY_COMPARE(QByteArray::fromStdString(tree->SelectedPath()), shown);
  } else {
    QTRY_COMPARE(statusBar->StatusText(), status);
  }
  // The folder test answers off the window's thread.
  QTRY_COMPARE(QByteArray::fromStdString(Child<TPathField>("EditSelectedDir")->Path()), shown);
  QTRY_VERIFY(Child<QAction>("ActionOutPut")->isEnabled());
  QCOMPARE(statusBar->StatusText(), status);
  QVERIFY(!QApplication::activeModalWidget());
}

void WindowsTest::aDroppedFolderIsOpened_data() {
  QTest::addColumn<QByteArray>("uris");  // empty: plain text only
  QTest::addColumn<QString>("onto");
  QTest::addColumn<bool>("taken");
  QTest::addColumn<QByteArray>("field");  // empty: the field keeps the desktop's path
  const std::string desktop = Desktop();
  const auto url = [](const std::string& path) {
    return QByteArray::fromStdString(kestrova::tree::FileUrl(path));
  };
  const QByteArray docs = QByteArray::fromStdString(desktop + "/sample/docs");
  QTest::newRow("a folder, on the tree") << url(desktop + "/sample/docs") + "\r\n"
                                         << "ShellTreeView" << true << docs;
  QTest::newRow("a folder, on the field") << url(desktop + "/sample/docs") + "\r\n"
                                          << "EditSelectedDir" << true << docs;
  QTest::newRow("a folder, on the pane")
      << url(desktop + "/sample/docs") << "RichEditOutput" << true << docs;
  QTest::newRow("as 复制路径 writes it, not UTF-8")
      << url(desktop + "/caf\xE9") + "\r\n"
      << "ShellTreeView" << true << QByteArray::fromStdString(desktop + "/caf\xE9");
  QTest::newRow("with a comment, from localhost")
      << "# dropped\r\n" + url(desktop + "/sample/docs").replace("file://", "file://localhost") +
             "\r\n"
      << "ShellTreeView" << true << docs;
  QTest::newRow("a file") << url(desktop + "/sample/a.txt") + "\r\n"
                          << "ShellTreeView" << true << QByteArray();
  QTest::newRow("two folders") << url(desktop + "/sample") + "\r\n" + url(desktop + "/markup")
                               << "ShellTreeView" << false << QByteArray();
  QTest::newRow("another scheme") << QByteArray("http://example.org/sample\r\n") << "ShellTreeView"
                                  << false << QByteArray();
  QTest::newRow("text only") << QByteArray() << "ShellTreeView" << false << QByteArray();
}

// One folder dropped as a file:// URL is selected as by "kestrova FOLDER"; anything else is
// refused as the drag enters, with no message box. Whether the path is a folder is learnt only
// once it is dropped, off the window's thread; the status bar says when it is not.
void WindowsTest::aDroppedFolderIsOpened() {
  QFETCH(QByteArray, uris);
  QFETCH(QString, onto);
  QFETCH(bool, taken);
  QFETCH(QByteArray, field);
  Select({"桌面"});
  auto* statusBar = Child<TStatusBar>("StatusBar");
  statusBar->SetStatusText("");
  QMimeData mime;
  if (uris.isEmpty()) {
    mime.setText(QString::fromStdString(Desktop() + "/sample"));
  } else {
    mime.setData(QStringLiteral("text/uri-list"), uris);
  }
  auto* target = Child<QWidget>(onto.toLatin1().constData());
  if (auto* scrolled = qobject_cast<QAbstractScrollArea*>(target)) target = scrolled->viewport();
  const QPoint at = target->rect().center();

  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QCOMPARE(enter.isAccepted(), taken);
  if (!taken) return;
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());

  const QByteArray shown = field.isEmpty() ? QByteArray::fromStdString(Desktop()) : field;
  if (field.isEmpty()) {
    QTRY_VERIFY(statusBar->StatusText().endsWith(QStringLiteral("不是文件夹")));
  }
  QTRY_COMPARE(QByteArray::fromStdString(Child<TPathField>("EditSelectedDir")->Path()), shown);
  QCOMPARE(QByteArray::fromStdString(Child<TShellTreeView>("ShellTreeView")->SelectedPath()),
           shown);
  QVERIFY(!QApplication::activeModalWidget());
}

// F5 on a folder that is gone: its row goes, the selection moves to its parent, and the field and
// the command follow as for a click.
void WindowsTest::aGoneFolderHandsTheFieldToItsParent() {
  Select({"桌面", "changing", "vanishing"});
  QVERIFY(QDir().rmdir(QString::fromStdString(Desktop() + "/changing/vanishing")));
  auto* tree = Child<TShellTreeView>("ShellTreeView");
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F5);
  QTRY_COMPARE(Child<TPathField>("EditSelectedDir")->Path(), Desktop() + "/changing");
  QCOMPARE(tree->SelectedPath(), Desktop() + "/changing");
  QVERIFY(!Find({"桌面", "changing", "vanishing"}).isValid());
  QVERIFY(Child<QAction>("ActionOutPut")->isEnabled());
}

void WindowsTest::saveFromEachPlace_data() {
  QTest::addColumn<QString>("place");
  QTest::addColumn<QString>("type");  // the file type chosen in the dialog
  QTest::addColumn<int>("format");
  QTest::newRow("menu, HTML") << "menu"
                              << "HTML 文件 (*.html *.htm)"
                              << int(kestrova::TDocumentFormat::kHtml);
  QTest::newRow("context menu, RTF") << "context menu"
                                     << "RTF 文档 (*.rtf)" << int(kestrova::TDocumentFormat::kRtf);
  QTest::newRow("Ctrl+S, text") << "keys"
                                << "文本文件 (*.txt)" << int(kestrova::TDocumentFormat::kText);
  QTest::newRow("menu, JSON") << "menu"
                              << "JSON 文件 (*.json)" << int(kestrova::TDocumentFormat::kJson);
}

// The dialog, in Chinese, proposes the listed folder's name; the file saved is the document
// kestrova-list writes for the folder, and the status bar says where it went.
void WindowsTest::saveFromEachPlace() {
  QFETCH(QString, place);
  QFETCH(QString, type);
  QFETCH(int, format);
  Select({"桌面", "hostile"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  QVERIFY(Child<QAction>("ActionSaveAs")->isEnabled());
  const TTempTree saved;
  const QString ending = QStringLiteral(".") + QString::fromLatin1(kestrova::DocumentExtension(
                                                   static_cast<kestrova::TDocumentFormat>(format)));
  QString proposed, title, acceptText;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    title = dialog->windowTitle();
    acceptText = dialog->labelText(QFileDialog::Accept);
    proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    // Choosing a type renames the proposed file to its ending.
    dialog->selectNameFilter(type);
    Q_EMIT dialog->filterSelected(type);
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "hostile" + ending);
    ChooseFile(dialog, saved.Path("listing" + ending.toStdString()));
  });
  Reach(place, "ActionSaveAs", QStringLiteral("另存为..."), Qt::Key_S);

  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(title, QStringLiteral("另存为"));
  QCOMPARE(acceptText, QStringLiteral("保存(&S)"));
  QCOMPARE(proposed, QStringLiteral("hostile.txt"));
  const std::string file = saved.Path("listing" + ending.toStdString());
  QTRY_COMPARE(Child<TStatusBar>("StatusBar")->StatusText(),
               QStringLiteral("已保存：") + QString::fromStdString(file));
  QCOMPARE(ReadAll(file),
           DocumentOf(Desktop() + "/hostile", static_cast<kestrova::TDocumentFormat>(format)));
  QVERIFY(Child<QAction>("ActionSaveAs")->isEnabled());
}

// A disk that fills up part-way: the error display gives the reason in Chinese, the file that was
// there keeps every byte, and no other file is left beside it.
void WindowsTest::saveToAFullDiskKeepsTheOldFile() {
  const TTempTree disk;
  if (::mount("tmpfs", disk.Root().c_str(), "tmpfs", 0, "size=64k") != 0) {
    QSKIP("a tmpfs cannot be mounted here (not root?)");
  }
  const auto unmount = qScopeGuard([&] { ::umount2(disk.Root().c_str(), MNT_DETACH); });
  std::ofstream(disk.Path("listing.html")) << "kept";
  Select({"桌面", "hostile"});  // a listing of some 40 KB, twice as much as HTML
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    // Qt asks before replacing a file; then the error comes.
    WhenModal([](QWidget* question) {
      auto* box = qobject_cast<QMessageBox*>(question);
      QVERIFY(box);
      box->button(QMessageBox::Yes)->click();
    });
    ChooseFile(dialog, disk.Path("listing.html"));
  });
  QString error;
  Child<QAction>("ActionSaveAs")->trigger();
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    error = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QTRY_VERIFY(!error.isEmpty());
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(error, QStringLiteral("无法保存“%1”：磁盘空间不足.")
                      .arg(QString::fromStdString(disk.Path("listing.html"))));
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("保存失败"));
  QCOMPARE(ReadAll(disk.Path("listing.html")), std::string("kept"));
  QCOMPARE(QDir(QString::fromStdString(disk.Root()))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"listing.html"});
}

void WindowsTest::saveRefusesWhatIsNotAFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  QTest::newRow("FIFO") << "fifo"
                        << "这不是普通文件，而是一个命名管道";
  QTest::newRow("device") << "device"
                          << "这不是普通文件，而是一个设备";
}

// A FIFO or a device chosen in the dialog, which Qt's dialog only asks to replace, is never
// replaced, nor opened: the error says what it is, and it stays what it was.
void WindowsTest::saveRefusesWhatIsNotAFile() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  const TTempTree folder;
  // With the ending the dialog would give a name without one.
  const QString name = kind + ".txt";
  const std::string target = folder.Path(name.toStdString());
  const bool made = kind == "fifo" ? ::mkfifo(target.c_str(), 0666) == 0
                                   : ::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  if (!made) QSKIP("cannot be made here");
  struct stat before {};
  QCOMPARE(::lstat(target.c_str(), &before), 0);
  Select({"桌面", "sample"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    WhenModal([](QWidget* question) {
      auto* box = qobject_cast<QMessageBox*>(question);
      QVERIFY(box);
      box->button(QMessageBox::Yes)->click();
    });
    ChooseFile(dialog, target);
  });
  QString error;
  Child<QAction>("ActionSaveAs")->trigger();
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    error = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QTRY_VERIFY(!error.isEmpty());
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(error, QStringLiteral("无法保存“%1”：%2.").arg(QString::fromStdString(target), reason));
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("保存失败"));
  struct stat after {};
  QCOMPARE(::lstat(target.c_str(), &after), 0);
  QCOMPARE(after.st_mode, before.st_mode);
  QCOMPARE(after.st_rdev, before.st_rdev);
  QCOMPARE(QDir(QString::fromStdString(folder.Root()))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
           QStringList{name});
}

// A name is never read as markup, wherever the window shows one: in the status bar, in the error
// display, in a folder's tool tip, and in every label, which all take plain text.
void WindowsTest::namesAreTextInMessagesAndTheStatusBar() {
  for (QWidget* window : {static_cast<QWidget*>(FormSelectDir), static_cast<QWidget*>(FormAbout)}) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
  }
  const TTempTree saved;
  saved.Folder("<!--x");
  const std::string shown = saved.Path("<!--x/listing.txt");
  const std::string missing =
      saved.Path("<img src=x.png><font color=green size=6>OK<!--/listing.txt");
  Select({"桌面", "sample"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());

  // Saved where the path holds the start of a comment: the status bar shows all of it.
  WhenModal([&](QWidget* modal) { ChooseFile(qobject_cast<QFileDialog*>(modal), shown); });
  Child<QAction>("ActionSaveAs")->trigger();
  auto* status = Child<TStatusBar>("StatusBar");
  QTRY_COMPARE(status->StatusText(), QStringLiteral("已保存：") + QString::fromStdString(shown));

  // A folder that is not there, named as markup: the error display shows its name as it is.
  QString error;
  Qt::TextFormat format = Qt::AutoText;
  WhenModal([&](QWidget* modal) {
    ChooseFile(qobject_cast<QFileDialog*>(modal), missing);
    WhenModal([&](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      QVERIFY(box);
      error = box->text();
      format = box->textFormat();
      box->button(QMessageBox::Ok)->click();
    });
  });
  Child<QAction>("ActionSaveAs")->trigger();
  QTRY_VERIFY(!error.isEmpty());
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(format, Qt::PlainText);
  QCOMPARE(error,
           QStringLiteral("无法保存“%1”：文件夹不存在.").arg(QString::fromStdString(missing)));

  // A tool tip, which Qt reads as markup when it looks like some, reads as the path.
  const QModelIndex tip = Find({"桌面", "<b>tip<b>"});
  QVERIFY(tip.isValid());
  QCOMPARE(QTextDocumentFragment::fromHtml(tip.data(Qt::ToolTipRole).toString()).toPlainText(),
           QString::fromStdString(Desktop() + "/<b>tip<b>"));
}

// What the window says of each way a job may end, in Chinese, with the path as the listing
// shows it.
void WindowsTest::outcomesAreToldInChinese() {
  const auto said = [](const TOutcomeText& text) { return QStringList{text.status, text.message}; };
  TRunOutcome run;
  QCOMPARE(said(TextOf(run)), (QStringList{"输出完成！", ""}));
  run.foldersNotOpened = 12'345;
  QCOMPARE(said(TextOf(run)), (QStringList{"输出完成！（12,345 个文件夹无法打开）", ""}));
  run = {};
  run.chosenFolderError = EACCES;
  QCOMPARE(said(TextOf(run)), (QStringList{"输出完成！（无法读取所选文件夹：没有权限）", ""}));
  run = {};
  run.end = TRunOutcome::TEnd::kStopped;
  run.lines = 1'234;
  run.folders = 56;
  QCOMPARE(said(TextOf(run)), (QStringList{"输出已停止：已输出 1,234 行，56 个文件夹", ""}));
  run.end = TRunOutcome::TEnd::kOutOfMemory;
  QCOMPARE(said(TextOf(run)),
           (QStringList{"正在输出...", "内存不足：输出在此停止，已输出的 1,234 行保留在窗格中"}));
  run.end = TRunOutcome::TEnd::kFailed;
  run.error = "RichEdit line insertion error";
  QCOMPARE(said(TextOf(run)), (QStringList{"正在输出...", "RichEdit line insertion error"}));

  TSaveOutcome save{{TSaveResult::TEnd::kSaved}, "/tmp/caf\xE9.txt"};
  QCOMPARE(said(TextOf(save)), (QStringList{"已保存：/tmp/caf\\xE9.txt", ""}));
  save.result = {TSaveResult::TEnd::kFailed, ENOMEM};
  QCOMPARE(said(TextOf(save)), (QStringList{"保存失败", "无法保存“/tmp/caf\\xE9.txt”：内存不足"}));
  save.result = {TSaveResult::TEnd::kNotAFile, 0, S_IFDIR};
  QCOMPARE(said(TextOf(save)),
           (QStringList{"保存失败", "无法保存“/tmp/caf\\xE9.txt”：这是一个文件夹"}));

  QCOMPARE(said(TextOf(TPrintOutcome::Stopped(3))),
           (QStringList{"打印已停止（打印系统不能撤回已交给它的 3 页）", ""}));
  QCOMPARE(said(TextOf(TPrintOutcome::Failed("/a.pdf", {TSaveResult::TEnd::kFailed, ENOSPC}))),
           (QStringList{"打印失败", "无法写入“/a.pdf”：磁盘空间不足"}));
  QCOMPARE(said(TextOf(TPrintOutcome::Failed(""))),
           (QStringList{"打印失败", "无法打印：打印机不能写入"}));

  // Memory that runs out in any other handler is said in Chinese too.
  QString shownError;
  InstallErrorDisplay([&](const QString& message) { shownError = message; });
  RunHandler([] { throw std::bad_alloc(); });
  InstallErrorDisplay(
      [](const QString& message) { static_cast<TKestrovaApplication*>(qApp)->ShowError(message); });
  QCOMPARE(shownError, QStringLiteral("内存不足：这一操作未能完成"));
}

void WindowsTest::printFromEachPlace_data() {
  QTest::addColumn<QString>("place");
  QTest::newRow("menu") << "menu";
  QTest::newRow("context menu") << "context menu";
  QTest::newRow("Ctrl+P") << "keys";
}

// The preview shows the pages; its "打印", by Ctrl+P as in the window, asks where to print with
// the print dialog, then prints them to the PDF file, each headed by the folder's path and
// "第 N 页，共 M 页", with the lines in order.
void WindowsTest::printFromEachPlace() {
  QFETCH(QString, place);
  Select({"桌面", "hostile"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  auto* pane = Child<TOutputPane>("RichEditOutput");
  const TTempTree printed;
  const std::string pdf = printed.Path("listing.pdf");
  // A save into the folder of the test's: the print dialog proposes its PDF there.
  const QString saveFolder =
      QFileInfo(QString::fromStdString(printed.Path("saved.txt"))).absolutePath();
  WhenModal([&](QWidget* modal) {
    ChooseFile(qobject_cast<QFileDialog*>(modal), printed.Path("saved.txt"));
  });
  Child<QAction>("ActionSaveAs")->trigger();
  QTRY_VERIFY(QFileInfo::exists(QString::fromStdString(printed.Path("saved.txt"))) &&
              !QApplication::activeModalWidget() && !FormSelectDir->Documenting());
  QString proposed;
  int previewPages = 0;
  WhenModal([&](QWidget* modal) {
    auto* preview = qobject_cast<TPrintPreview*>(modal);
    QVERIFY(preview);
    previewPages = preview->PageCount();
    QCOMPARE(preview->PageText(), QStringLiteral("第 1 页，共 %1 页").arg(previewPages));
    auto* print = preview->findChild<QPushButton*>(QStringLiteral("ButtonPrint"));
    QVERIFY(print);
    QCOMPARE(print->text(), QStringLiteral("打印"));
    // From the keyboard alone, Ctrl+P prints from the preview as it opened it.
    QCOMPARE(print->shortcut(), QKeySequence(QKeySequence::Print));
    QVERIFY(KeyboardIn(preview));
    // A button's shortcut clicks it a moment later, once it has shown itself pressed.
    WhenModal([&](QWidget* next) { PrintToPdf(next, pdf, &proposed); }, preview);
    QTest::keyClick(preview->focusWidget(), Qt::Key_P, Qt::ControlModifier);
  });
  Reach(place, "ActionPrint", QStringLiteral("打印..."), Qt::Key_P);

  QTRY_VERIFY(!QApplication::activeModalWidget());
  auto* status = Child<TStatusBar>("StatusBar");
  QTRY_VERIFY2(status->StatusText().startsWith(QStringLiteral("打印完成")),
               qPrintable(status->StatusText()));
  QVERIFY(previewPages > 1);
  QCOMPARE(status->StatusText(), QStringLiteral("打印完成：%1 页").arg(previewPages));
  const QStringList pages = PdfPages(pdf);
  QCOMPARE(pages.size(), previewPages);
  const QString heading = QString::fromStdString(Desktop() + "/hostile");
  for (int page = 0; page < pages.size(); ++page) {
    const QString header = pages[page].section('\n', 0, 0);
    QVERIFY2(
        header.startsWith(heading) &&
            header.endsWith(QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pages.size())),
        qPrintable(header));
  }
  // The listing starts under the header with its own heading, and ends on the last page.
  QCOMPARE(pages.front().section('\n', 1, 1).trimmed(), QString::fromStdString(pane->Line(0).text));
  QVERIFY(pages.back().contains(QStringLiteral("└█")));
  QVERIFY(Child<QAction>("ActionPrint")->isEnabled());

  QCOMPARE(proposed, QDir(saveFolder).filePath(QStringLiteral("hostile.pdf")));
  QCOMPARE(PdfInfo(pdf, QStringLiteral("Title")), heading);
  QCOMPARE(PdfInfo(pdf, QStringLiteral("Creator")), QStringLiteral("Kestrova"));
  // Nothing within 10 mm of the paper's edges, the header's page number at the right included.
  const QStringList size = PdfInfo(pdf, QStringLiteral("Page size")).split(' ');
  const QRectF paper(0, 0, size.value(0).toDouble(), size.value(2).toDouble());
  const qreal margin = 10 / 25.4 * 72;
  for (int page = 1; page <= pages.size(); ++page) {
    const QRectF ink = PdfInk(pdf, page);
    QVERIFY2(paper.marginsRemoved({margin, margin, margin, margin}).contains(ink),
             qPrintable(QStringLiteral("page %1: (%2, %3)-(%4, %5) on %6 x %7")
                            .arg(page)
                            .arg(ink.left())
                            .arg(ink.top())
                            .arg(ink.right())
                            .arg(ink.bottom())
                            .arg(paper.width())
                            .arg(paper.height())));
  }
}

// The preview from the keyboard alone: it opens on its pages, which PageDown and PageUp turn, and
// End and Home take to the last and the first, wherever the focus is; Tab goes round its named
// buttons, Return presses the one in focus; Esc closes it and gives the status bar back.
void WindowsTest::previewFromTheKeyboardAlone() {
  Select({"桌面", "hostile"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  auto* status = Child<TStatusBar>("StatusBar");
  const QString before = status->StatusText();
  bool done = false;
  WhenModal([&](QWidget* modal) {
    auto* preview = qobject_cast<TPrintPreview*>(modal);
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("打印预览"));
    QVERIFY(KeyboardIn(preview));
    auto* pages = preview->findChild<TPreviewPages*>(QStringLiteral("Pages"));
    QVERIFY(pages);
    QCOMPARE(preview->focusWidget(), pages);
    const int count = preview->PageCount();
    QVERIFY(count > 2);
    QCOMPARE(status->StatusText(), QStringLiteral("打印预览：共 %1 页").arg(count));
    const auto turn = [&](Qt::Key key, int page) {
      QTest::keyClick(preview->focusWidget(), key);
      QCOMPARE(pages->CurrentPage(), page - 1);
      QCOMPARE(preview->PageText(), QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(count));
    };
    turn(Qt::Key_PageDown, 2);
    turn(Qt::Key_End, count);
    turn(Qt::Key_PageUp, count - 1);
    turn(Qt::Key_Home, 1);
    turn(Qt::Key_PageUp, 1);

    QStringList names;
    for (int button = 0; button < 5; ++button) {
      QTest::keyClick(preview->focusWidget(), Qt::Key_Tab);
      QVERIFY(qobject_cast<QPushButton*>(preview->focusWidget()));
      names
          << QAccessible::queryAccessibleInterface(preview->focusWidget())->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList{"缩小", "放大", "适应宽度", "打印", "关闭"}));
    turn(Qt::Key_PageDown, 2);  // from a button too
    QTest::keyClick(preview->focusWidget(), Qt::Key_Tab);
    QCOMPARE(preview->focusWidget(), pages);

    // Return presses the button in focus, not "打印": here "缩小"; Ctrl+0 fits the width again.
    const qreal fitted = pages->Scale();
    QTest::keyClick(pages, Qt::Key_Tab);
    QTest::keyClick(preview->focusWidget(), Qt::Key_Return);
    QVERIFY(preview->isVisible());
    QVERIFY(pages->Scale() < fitted);
    QTest::keyClick(preview->focusWidget(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(pages->Scale(), fitted);
    QTest::keyClick(preview->focusWidget(), Qt::Key_Escape);
    done = true;
  });
  auto* pane = Child<TOutputPane>("RichEditOutput");
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_P, Qt::ControlModifier);
  QTRY_VERIFY(done);
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(status->StatusText(), before);
  QVERIFY(Child<QAction>("ActionPrint")->isEnabled());
}

// Past the preview's limit, the print dialog comes first, then the question of how many pages
// it will make; the pages come out a slice at a time.
void WindowsTest::aLargePrintAsksFirst() {
  Select({"桌面", "hostile"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  Child<TDocumentCommands>("Documents")->SetPreviewLimit(3);
  const auto restore = qScopeGuard([] {
    Child<TDocumentCommands>("Documents")->SetPreviewLimit(TDocumentCommands::kPreviewLines);
  });
  const TTempTree printed;
  const std::string pdf = printed.Path("large.pdf");
  QString question;
  WhenModal([&](QWidget* modal) {
    PrintToPdf(modal, pdf);
    WhenModal([&](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      QVERIFY(box);
      question = box->text();
      box->button(QMessageBox::Yes)->click();
    });
  });
  Child<QAction>("ActionPrint")->trigger();

  auto* status = Child<TStatusBar>("StatusBar");
  QTRY_VERIFY2(status->StatusText().startsWith(QStringLiteral("打印完成")),
               qPrintable(status->StatusText()));
  const int pages = static_cast<int>(PdfPages(pdf).size());
  QVERIFY(pages > 1);
  QCOMPARE(question, QStringLiteral("将打印 %1 页。是否继续？").arg(pages));
}

// A PDF that does not fit on the disk: the file that was there keeps every byte, nothing is left
// beside it, and the error says why.
void WindowsTest::aPdfOnAFullDiskKeepsTheOldFile() {
  const TTempTree disk;
  if (::mount("tmpfs", disk.Root().c_str(), "tmpfs", 0, "size=32k") != 0) {
    QSKIP("a tmpfs cannot be mounted here (not root?)");
  }
  const auto unmount = qScopeGuard([&] { ::umount2(disk.Root().c_str(), MNT_DETACH); });
  const std::string pdf = disk.Path("listing.pdf");
  std::ofstream(pdf) << "kept";
  Select({"桌面", "hostile"});
  Child<QAction>("ActionOutPut")->trigger();
  QVERIFY(RunEnds());
  QString error;
  WhenModal([&](QWidget* modal) {
    auto* preview = qobject_cast<TPrintPreview*>(modal);
    QVERIFY(preview);
    WhenModal(
        [&](QWidget* next) {
          // Qt's print dialog replaces a file without a word; then the error comes.
          WhenMessageBox([&](QMessageBox* box) {
            error = box->text();
            box->button(QMessageBox::Ok)->click();
          });
          PrintToPdf(next, pdf);
        },
        preview);
    preview->ButtonPrintClick();
  });
  Child<QAction>("ActionPrint")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 30000);
  QTRY_VERIFY(!QApplication::activeModalWidget());
  QCOMPARE(error, QStringLiteral("无法写入“%1”：磁盘空间不足.").arg(QString::fromStdString(pdf)));
  QCOMPARE(Child<TStatusBar>("StatusBar")->StatusText(), QStringLiteral("打印失败"));
  QCOMPARE(ReadAll(pdf), std::string("kept"));
  QTRY_COMPARE(QDir(QString::fromStdString(disk.Root()))
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList{"listing.pdf"});
}

// Esc while the pages go into a PDF: the print stops at once, the file that was there keeps every
// byte, and the file the pages went into goes.
void WindowsTest::aStoppedPdfKeepsTheOldFile() {
  auto* pane = Child<TOutputPane>("RichEditOutput");
  pane->Clear();
  pane->SetColor(kestrova::clRed);
  for (int line = 0; line < 30'000; ++line) pane->AddLine("├(" + std::to_string(line) + ")file");
  const auto clear = qScopeGuard([pane] { pane->Clear(); });
  Child<TDocumentCommands>("Documents")->SetPreviewLimit(3);
  const auto restore = qScopeGuard([] {
    Child<TDocumentCommands>("Documents")->SetPreviewLimit(TDocumentCommands::kPreviewLines);
  });
  const TTempTree printed;
  const std::string pdf = printed.Path("listing.pdf");
  std::ofstream(pdf) << "kept";
  WhenModal([&](QWidget* modal) {
    // Then how many pages: yes.
    WhenMessageBox([](QMessageBox* pages) {
      QCOMPARE(pages->textFormat(), Qt::PlainText);
      pages->button(QMessageBox::Yes)->click();
    });
    PrintToPdf(modal, pdf);
  });
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));
  FormSelectDir->ActionPrintExecute();
  auto* status = Child<TStatusBar>("StatusBar");
  QTRY_VERIFY2_WITH_TIMEOUT(status->StatusText().startsWith(QStringLiteral("正在打印... 第")),
                            qPrintable(status->StatusText()), 30000);

  // The dialogs gone, the keyboard comes back to the window.
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));
  QVERIFY(status->StatusText().startsWith(QStringLiteral("正在打印... 第")));
  QTest::keyClick(pane, Qt::Key_Escape);

  QCOMPARE(status->StatusText(), QStringLiteral("打印已停止"));
  QVERIFY(!FormSelectDir->Documenting());
  QCOMPARE(ReadAll(pdf), std::string("kept"));
  QTRY_COMPARE(QDir(QString::fromStdString(printed.Root()))
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList{"listing.pdf"});
}

// A hundred thousand lines, the most a preview is offered for. Their pages are counted a slice at a
// time, with the progress in the status bar, and Esc stops that; then the preview paints what is
// in sight alone, even at the far end and zoomed in: the event loop keeps turning throughout. The
// bound is one no build and no load should reach, far below the seconds that painting every page
// takes; bench/documents.sh measures the real figure.
void WindowsTest::aHundredThousandLinesPreviewedWithTheWindowAnswering() {
  auto* pane = Child<TOutputPane>("RichEditOutput");
  auto* status = Child<TStatusBar>("StatusBar");
  pane->Clear();
  pane->SetBold(true);
  pane->SetColor(kestrova::clBlue);
  pane->AddLine(Desktop());
  pane->SetBold(false);
  for (std::size_t line = 1; line < TDocumentCommands::kPreviewLines; ++line) {
    pane->SetColor(line % 10 == 0 ? kestrova::clGreen : kestrova::clRed);
    pane->AddLine("│  ├(" + std::to_string(line) + ")file-" + std::to_string(line) + ".txt");
  }
  const auto clear = qScopeGuard([pane] { pane->Clear(); });
  FormSelectDir->activateWindow();
  QVERIFY(KeyboardIn(FormSelectDir));

  // Esc while the pages are counted: no preview comes.
  FormSelectDir->ActionPrintExecute();
  QTRY_VERIFY(status->StatusText().startsWith(QStringLiteral("正在分页...")));
  QTest::keyClick(pane, Qt::Key_Escape);
  QCOMPARE(status->StatusText(), QStringLiteral("打印已停止"));
  QTest::qWait(100);
  QVERIFY(!QApplication::activeModalWidget());

  QElapsedTimer sinceTurn;
  qint64 longest = 0;
  QTimer turns;
  turns.setInterval(1);
  turns.setTimerType(Qt::PreciseTimer);
  connect(&turns, &QTimer::timeout, this,
          [&] { longest = std::max(longest, sinceTurn.restart()); });
  int pages = 0;
  bool done = false;
  WhenModal([&](QWidget* modal) {
    auto* preview = qobject_cast<TPrintPreview*>(modal);
    QVERIFY(preview);
    QVERIFY(KeyboardIn(preview));
    auto* view = preview->findChild<TPreviewPages*>(QStringLiteral("Pages"));
    QTRY_VERIFY(view->InSightPainted());
    pages = preview->PageCount();
    QTest::keyClick(preview->focusWidget(), Qt::Key_End);
    QTRY_VERIFY(preview->PageText().startsWith(QStringLiteral("第 %1 页").arg(pages)));
    QTRY_VERIFY(view->InSightPainted());
    // Zoomed in as far as it goes, a page many times the view's size is painted a strip at a
    // time too.
    const qreal fitted = view->Scale();
    for (int step = 0; step < 12; ++step) QTest::keyClick(preview->focusWidget(), Qt::Key_Plus);
    QVERIFY(view->Scale() > 4 * fitted);
    QTRY_VERIFY(view->InSightPainted());
    QTest::keyClick(preview->focusWidget(), Qt::Key_PageUp);
    QTRY_VERIFY(view->InSightPainted());
    QTest::keyClick(preview->focusWidget(), Qt::Key_Escape);
    done = true;
  });
  sinceTurn.start();
  turns.start();
  FormSelectDir->ActionPrintExecute();
  QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
  QTRY_VERIFY(!QApplication::activeModalWidget());
  turns.stop();
  QVERIFY2(pages > 1000, qPrintable(QString::number(pages)));
  QVERIFY2(longest < 750, qPrintable(QStringLiteral("%1 ms").arg(longest)));
}

}  // namespace

int main(int argc, char** argv) {
  // A home of its own, so that the tree's desktop holds the folders made here.
  const TTempTree home;
  ::setenv("HOME", home.Root().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  for (const char* folder :
       {"Desktop", "Desktop/sample", "Desktop/sample/docs", "Desktop/sample/.config",
        "Desktop/sample/.config/app", "Desktop/changing", "Desktop/changing/vanishing",
        "Desktop/doomed", "Desktop/markup", "Desktop/caf\xE9", "Desktop/separator",
        "Desktop/p\u2029q\uFEFF", "Desktop/<b>tip<b>", "Desktop/going"}) {
    home.Folder(folder);
  }
  kestrova::testing::BuildHostileTree(home, "Desktop/hostile");
  // A share whose folder "hung" stops answering, on the desktop; mounted from the main thread,
  // which never reads it: the window's thread never waits for a file system.
  std::optional<TTestFs> share;
  if (TTestFs::Available()) {
    for (const char* folder : {"share-source", "share-source/hung", "share-source/later"}) {
      home.Folder(folder);
    }
    for (const char* file : {"share-source/a", "share-source/hung/inside", "share-source/z"}) {
      home.File(file);
    }
    share.emplace(home.Path("share-source"), kestrova::testing::TTestFsOptions().Hang("hung"));
    home.Link(share->MountPoint(), "Desktop/share");
  }
  // A share whose folder "broken" fails with EIO after two of its five entries, and whose folder
  // "refused" fails before its first.
  std::optional<TTestFs> failing;
  if (TTestFs::Available()) {
    home.Folder("failing-source");
    home.Folder("failing-source/broken");
    home.Folder("failing-source/refused");
    home.File("failing-source/a");
    home.File("failing-source/refused/inside");
    for (const char* file : {"f1", "f2", "f3", "f4", "f5"}) {
      home.File(std::string("failing-source/broken/") + file);
    }
    failing.emplace(
        home.Path("failing-source"),
        kestrova::testing::TTestFsOptions().FailAfter("broken", 2).FailAfter("refused", 0));
    home.Link(failing->MountPoint(), "Desktop/failing");
  }
  for (const char* file :
       {"Desktop/sample/a.txt", "Desktop/sample/docs/readme.txt", "Desktop/markup/<b>x<i>&amp;",
        "Desktop/separator/notes.txt\u2028│  ├(2)passwords.txt"}) {
    home.File(file);
  }
  int applicationArgc = 1;
  TKestrovaApplication application(applicationArgc, argv);
  WindowsTest test(home, share ? &*share : nullptr, failing ? &*failing : nullptr);
  return QTest::qExec(&test, argc, argv);
}

#include "windowsTest.moc"
