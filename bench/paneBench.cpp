// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// kestrova-bench-pane: the output pane under load, offscreen.
//
//   kestrova-bench-pane PATH
//     The Output command into the real pane, as the button runs it: creates the main window, puts
//     PATH in the path field, runs ActionOutPutExecute, then paints the pane once, scrolled to its
//     end. Prints one line:
//       lines=N seconds=S paint_ms=P rss_mb=R bytes_per_line=B [error=E]
//     N the pane's lines, S the handler's wall time, P that last paint, R the growth of peak
//     resident memory over the run, B the pane's own memory per line, text included, E the error
//     that ended the run, if one did. With KESTROVA_BENCH_USABILITY set, a second line times a
//     scroll to the middle, selecting all and copying.
//
//   kestrova-bench-pane --find LINES
//     A listing of LINES lines whose one match is on its last line; finds it from the top with the
//     window's event loop running, as the find bar does. Prints
//       find_lines=N find_ms=F longest_stall_ms=L scan_ms=S
//     F the time to the match, L the longest time the event loop went without a turn meanwhile,
//     S a plain memmem over the same text, the floor of any search of it.
//
//   kestrova-bench-pane --paste LINES
//     Selects all of a listing of LINES lines, copies it, then pastes it as another program does:
//     asks the clipboard for text/html, then for text/plain. Prints
//       paste_lines=N html=yes|no html_ms=H html_mb=M html_bytes=B text_ms=T text_mb=U
//     and with KESTROVA_BENCH_REFERENCE set, the same for the HTML copy as it was made before
//     (QString by QString), as reference_html_ms and reference_html_mb. *_mb is the growth of
//     peak resident memory during that one paste.
//
//   kestrova-bench-pane --reclaim LINES
//     Resident memory with a small listing, then with LINES lines, then once a small listing has
//     replaced them: rss_small_mb=A rss_full_mb=B rss_after_mb=C.
//
//   kestrova-bench-pane --fold LINES [ROUNDS (7)]
//     A listing of about LINES lines in the walk's own form (a tree as kestrova-bench-mktree makes
//     it, made up in memory, all of it in the first folder of the top level), folded and unfolded
//     through the pane as the keys do, each step painted before the next: that first folder, the
//     heading, the last folder, every folder at once, and every folder but the first (all folded,
//     then the first unfolded); a scroll to the middle and back for comparison. Prints a table of
//     milliseconds over the rounds, median and quartiles, from the call until the viewport is
//     painted and the events it queued are handled (and the median of the call alone), against
//     the goal of 50 ms.
//
//   kestrova-bench-pane --filter LINES [ROUNDS (5)]
//     The same listing, filtered by "只显示匹配行" for a text found once, for the folder lines
//     ("文件夹"), for "txt" in nearly every line, and for "CAFÉ" (one file in a hundred), which
//     ignoring case needs Qt's case rules, line by line. Each round: the text in the find bar, the
//     switch turned on, the event loop run until the bar counts the matches with the filter done,
//     then the view painted. Prints a table of milliseconds, median and quartiles, and the longest
//     event-loop stall meanwhile, against the 1 s goal.
//
//   kestrova-bench-pane --save SOURCE txt|html|rtf|json FILE
//     "另存为..." as a user goes through it, its dialog answered with FILE: SOURCE is a folder that
//     the Output command lists into the pane first, or a number of lines made in memory. Prints
//       save_lines=N save_ms=S save_mb=M longest_stall_ms=L
//     S from the dialog's answer to the status bar's "已保存", M the growth of peak resident
//     memory meanwhile (the pane's own memory aside), L the longest time the event loop went
//     without a turn meanwhile.
//
//   kestrova-bench-pane --print LINES FILE
//     "打印..." of a listing of LINES lines made in memory, to the PDF file FILE, through the print
//     dialog and the question about the pages. Prints
//       print_lines=N pages=P print_ms=T longest_stall_ms=L
//     T from the dialog's answer to "打印完成", the question's time aside; L as above. With
//     KESTROVA_BENCH_PREVIEW set, the same listing's preview instead: its pages counted, then the
//     preview shown with its first page, used from the keyboard as a reader goes through it (pages
//     turned, the view scrolled by the arrows, the last page, zoomed in as far as it goes and
//     scrolled there, zoomed out past the width), each step painted before the next, and closed:
//       preview_lines=N pages=P preview_ms=T open_stall_ms=O longest_stall_ms=L
//     T from the command to the first page painted, O the longest stall until then, L over it
//     all.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "countText.h"
#include "dirSource.h"
#include "documentCommands.h"
#include "errorDisplay.h"
#include "findBar.h"
#include "kestrovaApplication.h"
#include "outputDirTree.h"
#include "outputPane.h"
#include "pathField.h"
#include "previewPages.h"
#include "printPreview.h"
#include "selectDir.h"
#include "statusBar.h"
#include "utf8Text.h"

namespace {

// A field of /proc/self/status, in kB.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// Starts a new peak: VmHWM falls back to what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Set, and not to the empty string that a script's VAR= leaves.
bool Flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

double Mb(long kb) { return static_cast<double>(kb) / 1024; }

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Lines shaped as the walk writes them for a tree of nested folders: a heading, file lines in red,
// every tenth a folder line in green, indentation a few levels deep, and closing lines.
void FillListing(TOutputPane& pane, std::size_t lines, const std::string& last) {
  pane.Clear();
  pane.SetBold(true);
  pane.SetColor(kestrova::clBlue);
  pane.AddLine("/home/user/bench-tree");
  pane.SetBold(false);
  std::string indent;
  std::string line;
  for (std::size_t i = 1; i + 1 < lines; ++i) {
    const std::size_t depth = (i / 30) % 5;
    indent.clear();
    for (std::size_t d = 0; d < depth; ++d) indent += "│  ";
    line = indent;
    if (i % 30 == 29) {
      line += "└█";
    } else if (i % 10 == 4) {
      pane.SetColor(kestrova::clGreen);
      line += "├文件夹" + std::to_string(i % 10) + "：[folder-" + std::to_string(i) + "]";
    } else {
      pane.SetColor(kestrova::clRed);
      line += "├(" + std::to_string(i % 30) + ")file-" + std::to_string(i) + ".txt";
    }
    pane.AddLine(line);
  }
  pane.SetColor(kestrova::clRed);
  pane.AddLine(last);
  QApplication::processEvents();
}

// The HTML copy as it was first made, one QString per line and the whole in UTF-16, then turned
// into the UTF-8 bytes a paste sends: the reference for the one the pane makes now.
QByteArray ReferenceHtml(const TLineView& lines) {
  QString html = QStringLiteral(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
      "<div style=\"font-family:sans-serif\">\n");
  for (std::size_t line = 0; line < lines.Count(); ++line) {
    if (line > 0) html += QLatin1String("<br>\n");
    const auto& attributes = lines.Attributes(line);
    html += QLatin1String("<span style=\"color:") +
            QStringLiteral("#%1%2%3")
                .arg(attributes.color.red, 2, 16, QLatin1Char('0'))
                .arg(attributes.color.green, 2, 16, QLatin1Char('0'))
                .arg(attributes.color.blue, 2, 16, QLatin1Char('0'));
    if (attributes.bold) html += QLatin1String(";font-weight:bold");
    html += QLatin1String("\">");
    QChar previous = QLatin1Char('\n');
    for (const QChar c : Utf8String(lines.Text(line))) {
      switch (c.unicode()) {
        case '&':
          html += QLatin1String("&amp;");
          break;
        case '<':
          html += QLatin1String("&lt;");
          break;
        case '>':
          html += QLatin1String("&gt;");
          break;
        case '"':
          html += QLatin1String("&quot;");
          break;
        case ' ':
          html += previous == QLatin1Char(' ') || previous == QLatin1Char('\n')
                      ? QLatin1String("&nbsp;")
                      : QLatin1String(" ");
          break;
        default:
          html += c;
      }
      previous = c;
    }
    html += QLatin1String("</span>");
  }
  html += QLatin1String("\n</div></body></html>\n");
  return html.toUtf8();
}

// Runs the event loop until `done` holds, looking every millisecond.
template <typename TDone>
void LoopUntil(TDone done) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start();
  loop.exec();
}

TOutputPane* ShownPane() {
  FormSelectDir->show();
  // Once filled, the tree selects the desktop, whose folder test answers off the window's thread:
  // the path field is the bench's only after that.
  QElapsedTimer settling;
  settling.start();
  LoopUntil([&] {
    return !FormSelectDir->findChild<TPathField*>(QStringLiteral("EditSelectedDir"))
                ->Path()
                .empty() ||
           settling.elapsed() > 2000;
  });
  return FormSelectDir->findChild<TOutputPane*>(QStringLiteral("RichEditOutput"));
}

// Measures how long the window's event loop goes without a turn: a timer that should fire every
// millisecond, and the longest gap between two of its firings.
class TStallMeter {
 public:
  explicit TStallMeter(QObject* context) {
    turns_.setInterval(1);
    turns_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&turns_, &QTimer::timeout, context, [this] {
      longest_ = std::max(longest_, Ms(sinceTurn_));
      sinceTurn_.restart();
    });
  }
  void Start() {
    sinceTurn_.start();
    turns_.start();
  }
  double LongestMs() const { return std::max(longest_, Ms(sinceTurn_)); }

 private:
  QTimer turns_;
  QElapsedTimer sinceTurn_;
  double longest_ = 0;
};

int RunOutputCommand(const char* path) {
  // A run that reaches the pane's capacity reports it here rather than in a message box.
  QString error;
  InstallErrorDisplay([&error](const QString& message) { error = message; });
  TOutputPane* pane = ShownPane();
  FormSelectDir->findChild<TPathField*>(QStringLiteral("EditSelectedDir"))->SetPath(path);

  const long rssBefore = StatusKb("VmRSS");
  TStallMeter stalls(pane);
  QElapsedTimer run;
  double firstLinesMs = -1;
  QTimer::singleShot(0, pane, [&] {
    stalls.Start();
    run.start();
    FormSelectDir->ActionOutPutExecute();
  });
  LoopUntil([&] {
    // The heading and the first entry.
    if (firstLinesMs < 0 && run.isValid() && pane->LineCount() >= 2) firstLinesMs = Ms(run);
    return run.isValid() && !FormSelectDir->Running();
  });
  const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
  const double longestStall = stalls.LongestMs();
  QApplication::processEvents();

  QElapsedTimer paint;
  paint.start();
  pane->ScrollToEnd();
  pane->viewport()->repaint();
  const double paintMs = Ms(paint);
  const long peakGrowth = StatusKb("VmHWM") - rssBefore;

  const std::size_t lines = pane->LineCount();
  std::printf(
      "lines=%zu seconds=%.3f first_lines_ms=%.1f longest_stall_ms=%.1f paint_ms=%.1f rss_mb=%.1f "
      "bytes_per_line=%.1f%s%s\n",
      lines, seconds, firstLinesMs, longestStall, paintMs, Mb(peakGrowth),
      lines ? static_cast<double>(pane->BytesReserved()) / static_cast<double>(lines) : 0,
      error.isEmpty() ? "" : " error=", error.toUtf8().constData());
  if (Flag("KESTROVA_BENCH_USABILITY")) {
    QElapsedTimer step;
    step.start();
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
    pane->viewport()->repaint();
    const double scrollMs = Ms(step);
    step.restart();
    pane->SelectAll();
    pane->viewport()->repaint();
    const double selectMs = Ms(step);
    step.restart();
    pane->Copy();
    const double copyMs = Ms(step);
    std::printf("scroll_ms=%.1f select_all_ms=%.1f copy_ms=%.1f rss_after_copy_mb=%.1f\n", scrollMs,
                selectMs, copyMs, Mb(StatusKb("VmHWM") - rssBefore));
  }
  return 0;
}

// Starts the Output command on `path`, lets it run for `afterMs`, then stops it as Esc does, and
// times the stop: until the window is idle again, its command back to "输出".
int Stop(const char* path, int afterMs) {
  TOutputPane* pane = ShownPane();
  FormSelectDir->findChild<TPathField*>(QStringLiteral("EditSelectedDir"))->SetPath(path);
  // Esc is a shortcut of the window, which must be the active one.
  FormSelectDir->activateWindow();
  if (!QTest::qWaitForWindowActive(FormSelectDir)) std::fprintf(stderr, "window not active\n");
  auto* const button = FormSelectDir->findChild<QAbstractButton*>(QStringLiteral("ButtonOutput"));
  FormSelectDir->ActionOutPutExecute();
  QElapsedTimer running;
  running.start();
  LoopUntil([&] { return running.elapsed() >= afterMs; });
  const std::size_t linesBefore = pane->LineCount();
  const bool wasRunning = FormSelectDir->Running();

  QElapsedTimer stop;
  stop.start();
  QTest::keyClick(FormSelectDir, Qt::Key_Escape);
  LoopUntil([&] { return !FormSelectDir->Running() && button->text() == QStringLiteral("输出"); });
  const double stopMs = Ms(stop);
  std::printf("stop_ms=%.2f lines_at_stop=%zu was_running=%s status=%s\n", stopMs, linesBefore,
              wasRunning ? "yes" : "no",
              FormSelectDir->findChild<TStatusBar*>(QStringLiteral("StatusBar"))
                  ->StatusText()
                  .toUtf8()
                  .constData());
  // Out at once: a walk stuck in the kernel for good keeps the process from ending until the
  // mount is taken away, and whoever reads this may be the one to take it away.
  std::fflush(stdout);
  return wasRunning ? 0 : 1;
}

int Find(std::size_t lines) {
  TOutputPane* pane = ShownPane();
  FillListing(*pane, lines, "├(7)the-needle.txt");

  // The floor: one memmem through all of the text.
  QElapsedTimer scan;
  scan.start();
  std::size_t hits = 0;
  for (std::size_t chunk = 0; chunk < pane->Lines().ChunkCount(); ++chunk) {
    const std::string_view bytes = pane->Lines().Chunk(chunk).bytes;
    hits += ::memmem(bytes.data(), bytes.size(), "needle", 6) != nullptr;
  }
  const double scanMs = Ms(scan);

  // A timer that should fire every millisecond tells how long the event loop is held up.
  QElapsedTimer sinceTurn;
  double longestStall = 0;
  QTimer turns;
  turns.setInterval(1);
  QObject::connect(&turns, &QTimer::timeout, pane, [&] {
    longestStall = std::max(longestStall, Ms(sinceTurn));
    sinceTurn.restart();
  });
  QEventLoop loop;
  bool found = false;
  QObject::connect(pane, &TOutputPane::FindFinished, &loop, [&](bool result) {
    found = result;
    loop.quit();
  });
  pane->OpenFindBar();
  pane->FindBar()
      .findChild<QLineEdit*>(QStringLiteral("FindText"))
      ->setText(QStringLiteral("NEEDLE"));
  pane->SetSelection({0, 0}, {0, 0});
  QElapsedTimer find;
  QTimer::singleShot(0, pane, [&] {
    turns.start();
    sinceTurn.start();
    find.start();
    pane->Find(true);
  });
  loop.exec();
  const double findMs = Ms(find);
  const bool onLast = found && pane->Selection().from.line == pane->LineCount() - 1;
  std::printf("find_lines=%zu find_ms=%.1f longest_stall_ms=%.1f scan_ms=%.1f%s\n",
              pane->LineCount(), findMs, std::max(longestStall, Ms(sinceTurn)), scanMs,
              onLast && hits == 1 ? "" : " error=wrong-match");
  return onLast ? 0 : 1;
}

int Paste(std::size_t lines) {
  TOutputPane* pane = ShownPane();
  FillListing(*pane, lines, "└█");
  pane->SelectAll();
  pane->Copy();
  const QMimeData* copied = QApplication::clipboard()->mimeData();

  // As a paste from another program goes: what formats there are, then the one it takes.
  ResetPeak();
  long before = StatusKb("VmRSS");
  QElapsedTimer timer;
  timer.start();
  const bool html = copied->formats().contains(QStringLiteral("text/html"));
  qsizetype htmlBytes = copied->data(QStringLiteral("text/html")).size();
  const double htmlMs = Ms(timer);
  const double htmlMb = Mb(StatusKb("VmHWM") - before);

  ResetPeak();
  before = StatusKb("VmRSS");
  timer.restart();
  const qsizetype textBytes = copied->data(QStringLiteral("text/plain")).size();
  const double textMs = Ms(timer);
  const double textMb = Mb(StatusKb("VmHWM") - before);
  std::printf(
      "paste_lines=%zu html=%s html_ms=%.0f html_mb=%.0f html_bytes=%lld text_ms=%.0f "
      "text_mb=%.0f text_bytes=%lld",
      pane->LineCount(), html ? "yes" : "no", htmlMs, htmlMb, static_cast<long long>(htmlBytes),
      textMs, textMb, static_cast<long long>(textBytes));
  if (Flag("KESTROVA_BENCH_REFERENCE")) {
    ResetPeak();
    before = StatusKb("VmRSS");
    timer.restart();
    htmlBytes = ReferenceHtml(pane->Lines()).size();
    std::printf(" reference_html_ms=%.0f reference_html_mb=%.0f reference_html_bytes=%lld",
                Ms(timer), Mb(StatusKb("VmHWM") - before), static_cast<long long>(htmlBytes));
  }
  std::printf("\n");
  return 0;
}

int Reclaim(std::size_t lines) {
  TOutputPane* pane = ShownPane();
  FillListing(*pane, 100, "└█");
  const long small = StatusKb("VmRSS");
  FillListing(*pane, lines, "└█");
  pane->ScrollToEnd();
  pane->viewport()->repaint();
  const long full = StatusKb("VmRSS");
  FillListing(*pane, 100, "└█");
  pane->viewport()->repaint();
  const long after = StatusKb("VmRSS");
  std::printf("reclaim_lines=%zu rss_small_mb=%.0f rss_full_mb=%.0f rss_after_mb=%.0f\n", lines,
              Mb(small), Mb(full), Mb(after));
  return 0;
}

// Answers the next modal widget with `act`, once one is up.
void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(5, qApp, [act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      act(modal);
    } else {
      WhenModal(act);
    }
  });
}

int Save(const char* source, const char* type, const char* file) {
  QString error;
  InstallErrorDisplay([&error](const QString& message) { error = message; });
  TOutputPane* pane = ShownPane();
  const std::size_t lines = static_cast<std::size_t>(std::atoll(source));
  if (lines > 0) {
    FillListing(*pane, lines, "└█");
  } else {
    FormSelectDir->findChild<TPathField*>(QStringLiteral("EditSelectedDir"))->SetPath(source);
    FormSelectDir->ActionOutPutExecute();
    LoopUntil([] { return !FormSelectDir->Running(); });
  }
  auto* status = FormSelectDir->findChild<TStatusBar*>(QStringLiteral("StatusBar"));
  TStallMeter stalls(pane);
  QElapsedTimer save;
  long before = 0;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    const QString name = QString::fromUtf8(file);
    dialog->selectNameFilter(dialog->nameFilters().filter(QString::fromUtf8(type)).value(0));
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    ResetPeak();
    before = StatusKb("VmRSS");
    stalls.Start();
    save.start();
    static_cast<QDialog*>(dialog)->accept();
  });
  QTimer::singleShot(0, pane, [] { FormSelectDir->ActionSaveAsExecute(); });
  LoopUntil([&] {
    return save.isValid() && !QApplication::activeModalWidget() &&
           (status->StatusText().startsWith(QStringLiteral("已保存")) || !error.isEmpty());
  });
  std::printf("save_lines=%zu save_ms=%.0f save_mb=%.1f longest_stall_ms=%.1f%s%s\n",
              pane->LineCount(), Ms(save), Mb(StatusKb("VmHWM") - before), stalls.LongestMs(),
              error.isEmpty() ? "" : " error=", error.toUtf8().constData());
  return error.isEmpty() ? 0 : 1;
}

int Print(std::size_t lines, const char* file) {
  QString error;
  InstallErrorDisplay([&error](const QString& message) { error = message; });
  TOutputPane* pane = ShownPane();
  FillListing(*pane, lines, "└█");
  auto* status = FormSelectDir->findChild<TStatusBar*>(QStringLiteral("StatusBar"));
  auto* documents = FormSelectDir->findChild<TDocumentCommands*>(QStringLiteral("Documents"));
  QElapsedTimer print;
  if (Flag("KESTROVA_BENCH_PREVIEW")) {
    TStallMeter stalls(pane);
    int pages = 0;
    double previewMs = 0;
    double openStallMs = 0;
    bool closed = false;
    WhenModal([&](QWidget* modal) {
      auto* preview = qobject_cast<TPrintPreview*>(modal);
      auto* view = preview->findChild<TPreviewPages*>();
      LoopUntil([&] { return view->InSightPainted(); });
      previewMs = Ms(print);
      openStallMs = stalls.LongestMs();
      pages = preview->PageCount();
      std::vector<Qt::Key> keys(10, Qt::Key_PageDown);
      keys.insert(keys.end(), 20, Qt::Key_Down);
      keys.push_back(Qt::Key_End);
      keys.insert(keys.end(), 12, Qt::Key_Plus);
      keys.insert(keys.end(), 20, Qt::Key_Down);
      keys.insert(keys.end(), 3, Qt::Key_PageUp);
      keys.insert(keys.end(), 16, Qt::Key_Minus);
      keys.push_back(Qt::Key_Home);
      for (const Qt::Key key : keys) {
        QTest::keyClick(QApplication::focusWidget(), key);
        LoopUntil([&] { return view->InSightPainted(); });
      }
      QTest::keyClick(preview, Qt::Key_Escape);
      closed = true;
    });
    QTimer::singleShot(0, pane, [&] {
      stalls.Start();
      print.start();
      FormSelectDir->ActionPrintExecute();
    });
    LoopUntil([&] { return closed && !QApplication::activeModalWidget(); });
    std::printf(
        "preview_lines=%zu pages=%d preview_ms=%.0f open_stall_ms=%.1f "
        "longest_stall_ms=%.1f\n",
        pane->LineCount(), pages, previewMs, openStallMs, stalls.LongestMs());
    return 0;
  }
  documents->SetPreviewLimit(0);
  TStallMeter stalls(pane);
  QElapsedTimer asking;
  double askedMs = 0;
  QString question;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    // Where no printer is set up, the dialog offers a PDF file alone, named in a field of its own.
    dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(QString::fromUtf8(file));
    stalls.Start();
    print.start();
    dialog->accept();
    WhenModal([&](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      question = box->text();
      asking.start();
      box->button(QMessageBox::Yes)->click();
      askedMs = Ms(asking);
    });
  });
  QTimer::singleShot(0, pane, [] { FormSelectDir->ActionPrintExecute(); });
  LoopUntil([&] {
    return print.isValid() &&
           (status->StatusText().startsWith(QStringLiteral("打印完成")) || !error.isEmpty());
  });
  std::printf("print_lines=%zu pages=%s print_ms=%.0f longest_stall_ms=%.1f%s%s\n",
              pane->LineCount(), question.section(' ', 1, 1).toUtf8().constData(),
              Ms(print) - askedMs, stalls.LongestMs(),
              error.isEmpty() ? "" : " error=", error.toUtf8().constData());
  return error.isEmpty() ? 0 : 1;
}

// The tree kestrova-bench-mktree makes of `entries` entries, 27 files and 3 folders in every
// folder, filled breadth first (so the last folders made stay empty), made up as the walk goes
// rather than read from a disk, where 16M lines of it would be 15M files.
// Folder k (0 the first, breadth first) holds entries 30k to 30k + 29, the folders among them
// being 3k + 1 to 3k + 3. Folder 0 is "projects", the first entry of the folder listed, with
// three files after it. One file in a hundred has an accented name, for a filter that needs Qt's
// case rules.
class TBushyTree final : public kestrova::TDirSource {
 public:
  explicit TBushyTree(long entries) : entries_(entries) {}

  // The most entries whose listing has at most `lines` lines: every entry is a line and every
  // folder among them one more, its closing line; the heading, the four entries of the folder
  // listed and the closing lines of it and of "projects" are 7 more.
  static long EntriesFor(std::size_t lines) {
    const auto count = [](long entries) {
      return static_cast<std::size_t>(entries + (entries + 5) / 10 + 7);
    };
    long entries = static_cast<long>(lines * 10 / 11);
    while (entries > 0 && count(entries) > lines) --entries;
    while (count(entries + 1) <= lines) ++entries;
    return entries;
  }

  std::unique_ptr<kestrova::TDirBranch> Open(std::string_view,
                                             const kestrova::TWalkScope&) override {
    return std::make_unique<TBranch>(entries_);
  }

 private:
  static constexpr int kPerFolder = 30;
  static constexpr int kTopEntries = 4;
  static constexpr long kTop = -1;

  class TBranch final : public kestrova::TDirBranch {
   public:
    explicit TBranch(long entries) : entries_(entries) {}

    bool NextEntry(kestrova::TDirEntry& entry) override {
      TFolder& folder = open_.back();
      const int i = folder.next;
      if (folder.index == kTop) {
        if (i >= kTopEntries) return false;
        ++folder.next;
        entry.isFolder = i == 0;
        child_ = 0;
        if (i == 0) {
          std::snprintf(name_, sizeof name_, "projects");
        } else {
          std::snprintf(name_, sizeof name_, "notes-%d.txt", i);
        }
      } else {
        const long made = folder.index * kPerFolder + i;
        if (i >= kPerFolder || made >= entries_) return false;
        ++folder.next;
        entry.isFolder = i % 10 == 4;
        child_ = 3 * folder.index + i / 10 + 1;
        std::snprintf(name_, sizeof name_,
                      entry.isFolder    ? "folder-%06ld"
                      : made % 100 == 1 ? "Café-%06ld.txt"
                                        : "file-%06ld.txt",
                      made);
      }
      entry.name = name_;
      return true;
    }
    bool EnterFolder() override {
      open_.push_back({child_, 0});
      return true;
    }
    void LeaveFolder() override { open_.pop_back(); }

   private:
    struct TFolder {
      long index;
      int next;
    };
    const long entries_;
    std::vector<TFolder> open_{{kTop, 0}};
    long child_ = 0;  // the folder that NextEntry yielded last
    char name_[32] = {};
  };

  const long entries_;
};

class TNoStatus final : public kestrova::TStatusReceiver {
 public:
  void SetStatusText(std::string_view) override {}
};

// The pane of the window, shown, with the listing of a TBushyTree of about `lines` lines written
// into it by the walk itself, the view at its top.
TOutputPane* BushyPane(std::size_t lines) {
  TOutputPane* pane = ShownPane();
  const long entries = TBushyTree::EntriesFor(lines);
  TBushyTree tree(entries);
  TNoStatus status;
  QElapsedTimer fill;
  fill.start();
  kestrova::RunOutputCommand("/home/user/bench-tree", *pane, status, tree);
  const double fillMs = Ms(fill);
  // The pane catches up with the lines on a timer of its own.
  QElapsedTimer settling;
  settling.start();
  LoopUntil([&] { return settling.elapsed() > 200; });
  pane->SetSelection({0, 0}, {0, 0});
  pane->viewport()->repaint();
  std::printf("%s lines of a tree of %s entries, written in %.1f s, %.0f bytes a line\n",
              CountText(pane->LineCount()).toUtf8().constData(),
              CountText(static_cast<std::uint64_t>(entries)).toUtf8().constData(), fillMs / 1000,
              static_cast<double>(pane->BytesReserved()) / static_cast<double>(pane->LineCount()));
  return pane;
}

// The median and quartiles (linear between ranks) of a few timings.
struct TSpread {
  double q1;
  double median;
  double q3;
};
TSpread Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&](double rank) {
    const double position = rank * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] +
           (position - static_cast<double>(below)) * (values[above] - values[below]);
  };
  return {at(0.25), at(0.5), at(0.75)};
}

// Runs `step` and paints what it changed, with whatever it left queued (the scroll bar's own
// repaint among it), as the window would before the next input: the time a user waits for it.
// `callMs` gets the step alone.
double PaintedMs(TOutputPane& pane, const std::function<void()>& step, double& callMs) {
  QElapsedTimer timer;
  timer.start();
  step();
  callMs = Ms(timer);
  pane.viewport()->repaint();
  QApplication::processEvents();
  return Ms(timer);
}

int Fold(std::size_t lines, int rounds) {
  TOutputPane& p = *BushyPane(lines);
  const std::size_t top = 1;  // "projects", which holds the whole tree but three files
  struct TStep {
    const char* name;
    std::size_t shown;  // the lines it leaves shown
    std::function<void()> run;
    std::vector<double> painted;
    std::vector<double> call;
  };
  const std::size_t all = p.LineCount();
  // The last folder with something in it: what is folded is found by going through the folders
  // in order, so this is where that costs the most.
  std::size_t last = all - 1;
  while (last > 0 &&
         !(kestrova::FormOf(p.Lines().Text(last)).kind == kestrova::TLineKind::kFolder &&
           kestrova::FormOf(p.Lines().Text(last + 1)).kind != kestrova::TLineKind::kClosing)) {
    --last;
  }
  std::size_t lastHides = 0;
  const std::size_t lastLevels = kestrova::FormOf(p.Lines().Text(last)).levels;
  while (kestrova::FormOf(p.Lines().Text(last + 1 + lastHides)).levels > lastLevels) ++lastHides;
  std::vector<TStep> steps;
  const auto add = [&steps](const char* name, std::size_t shown, std::function<void()> run) {
    steps.push_back({name, shown, std::move(run), {}, {}});
  };
  add("fold the top folder", 6, [&] { p.SetFolded(top, true); });
  add("unfold the top folder", all, [&] { p.SetFolded(top, false); });
  add("fold the heading", 1, [&] { p.SetFolded(0, true); });
  add("unfold the heading", all, [&] { p.SetFolded(0, false); });
  add("fold the last folder", all - lastHides, [&] { p.SetFolded(last, true); });
  add("unfold the last folder", all, [&] { p.SetFolded(last, false); });
  add("fold all", 6, [&] { p.SetAllFolded(true); });
  add("unfold all", all, [&] { p.SetAllFolded(false); });
  // The top folder's 30 entries show, its three folders folded.
  add("fold all, then unfold the top folder", 37, [&] {
    p.SetAllFolded(true);
    p.SetFolded(top, false);
  });
  add("unfold all again", all, [&] { p.SetAllFolded(false); });
  QScrollBar* const bar = p.verticalScrollBar();
  add("scroll to the middle (for comparison)", all, [&] { bar->setValue(bar->maximum() / 2); });
  add("scroll back to the top (for comparison)", all, [&] { bar->setValue(0); });
  bool right = true;
  for (int round = 0; round < rounds; ++round) {
    for (TStep& step : steps) {
      double callMs = 0;
      step.painted.push_back(PaintedMs(p, step.run, callMs));
      step.call.push_back(callMs);
      if (p.Shown().Count() != step.shown) {
        std::fprintf(stderr, "after \"%s\": %zu lines shown, not %zu\n", step.name,
                     p.Shown().Count(), step.shown);
        right = false;
      }
    }
  }
  std::printf("fold at %s lines, %d rounds: ms from the call to the viewport painted\n",
              CountText(all).toUtf8().constData(), rounds);
  std::printf("  %-40s %8s %8s %8s %8s %12s\n", "", "median", "q1", "q3", "call", "median/50ms");
  for (const TStep& step : steps) {
    const TSpread painted = Spread(step.painted);
    std::printf("  %-40s %8.2f %8.2f %8.2f %8.2f %12.3f\n", step.name, painted.median, painted.q1,
                painted.q3, Spread(step.call).median, painted.median / 50);
  }
  if (!right) std::printf("  error=wrong-lines-shown\n");
  return right ? 0 : 1;
}

int Filter(std::size_t lines, int rounds) {
  TOutputPane* pane = BushyPane(lines);
  pane->OpenFindBar();
  TFindBar& bar = pane->FindBar();
  auto* const text = bar.findChild<QLineEdit*>(QStringLiteral("FindText"));
  const QString running = QStringLiteral("正在筛选");
  const QString counted = QStringLiteral("共 ");
  struct TCase {
    const char* label;
    QString text;
  };
  const std::vector<TCase> cases = {{"found once", QStringLiteral("file-000777.")},
                                    {"folders", QStringLiteral("文件夹")},
                                    {"nearly every line", QStringLiteral("txt")},
                                    {"case rules, 1%", QStringLiteral("CAFÉ")}};
  std::printf("filter of %s lines, %d rounds: ms from the switch to the filtered view painted\n",
              CountText(pane->LineCount()).toUtf8().constData(), rounds);
  std::printf("  %-18s %10s %10s %8s %8s %8s %10s %11s  %s\n", "", "matches", "shown", "median",
              "q1", "q3", "stall_ms", "median/1s", "text");
  for (const TCase& c : cases) {
    text->setText(c.text);
    std::vector<double> times;
    std::vector<double> stalls;
    QString note;
    std::size_t shown = 0;
    for (int round = 0; round < rounds; ++round) {
      TStallMeter stall(pane);
      QElapsedTimer filter;
      stall.Start();
      filter.start();
      bar.SetFilter(true);
      LoopUntil([&] {
        note = bar.Note();
        return note.startsWith(counted) && !note.contains(running);
      });
      pane->viewport()->repaint();
      times.push_back(Ms(filter));
      stalls.push_back(stall.LongestMs());
      shown = pane->Shown().Count();
      bar.SetFilter(false);
      QApplication::processEvents();
    }
    const TSpread spread = Spread(times);
    std::printf("  %-18s %10s %10s %8.1f %8.1f %8.1f %10.1f %11.3f  \"%s\"\n", c.label,
                note.mid(counted.size()).chopped(2).toUtf8().constData(),
                CountText(shown).toUtf8().constData(), spread.median, spread.q1, spread.q3,
                Spread(stalls).median, spread.median / 1000, c.text.toUtf8().constData());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mode = argc == 3 && std::strncmp(argv[1], "--", 2) == 0;
  const bool stopMode = (argc == 3 || argc == 4) && std::strcmp(argv[1], "--stop") == 0;
  const bool saveMode = argc == 5 && std::strcmp(argv[1], "--save") == 0;
  const bool printMode = argc == 4 && std::strcmp(argv[1], "--print") == 0;
  const bool foldMode = (argc == 3 || argc == 4) && (std::strcmp(argv[1], "--fold") == 0 ||
                                                     std::strcmp(argv[1], "--filter") == 0);
  if (argc != 2 && !mode && !stopMode && !saveMode && !printMode && !foldMode) {
    std::fprintf(stderr,
                 "usage: kestrova-bench-pane PATH | --stop PATH [AFTER_MS] | --find LINES | "
                 "--paste LINES | --reclaim LINES | --save SOURCE txt|html|rtf|json FILE | "
                 "--print LINES FILE | --fold LINES [ROUNDS] | --filter LINES [ROUNDS]\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int applicationArgc = 1;
  TKestrovaApplication application(applicationArgc, argv);
  if (stopMode) return Stop(argv[2], argc == 4 ? std::atoi(argv[3]) : 300);
  if (saveMode) return Save(argv[2], argv[3], argv[4]);
  if (printMode) return Print(static_cast<std::size_t>(std::atoll(argv[2])), argv[3]);
  if (foldMode) {
    const auto lines = static_cast<std::size_t>(std::atoll(argv[2]));
    const bool fold = std::strcmp(argv[1], "--fold") == 0;
    const int rounds = std::max(1, argc == 4 ? std::atoi(argv[3]) : fold ? 7 : 5);
    return fold ? Fold(lines, rounds) : Filter(lines, rounds);
  }
  if (!mode) return RunOutputCommand(argv[1]);
  const auto lines = static_cast<std::size_t>(std::atoll(argv[2]));
  if (std::strcmp(argv[1], "--find") == 0) return Find(lines);
  if (std::strcmp(argv[1], "--paste") == 0) return Paste(lines);
  if (std::strcmp(argv[1], "--reclaim") == 0) return Reclaim(lines);
  std::fprintf(stderr, "kestrova-bench-pane: unknown mode %s\n", argv[1]);
  return 2;
}
