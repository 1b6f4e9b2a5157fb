// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <string>

#include "caretMoves.h"
#include "clipboardController.h"
#include "findController.h"
#include "folderSpans.h"
#include "layoutCache.h"
#include "lineOffsets.h"
#include "lineStore.h"
#include "outputSink.h"
#include "recordingSink.h"
#include "shownLines.h"
#include "textNotices.h"
#include "textSelection.h"

class QAction;
class TFindBar;

// The read-only pane that shows a listing: the window's one TOutputSink. Every line keeps the
// colour and weight current when it was added. Only the lines in view are laid out (TLayoutCache,
// which also hangs the rows of a wrapped line under the entry's name) and drawn (PaintLine, which
// draws the listing's tree as one unbroken set of rules), and the vertical scroll bar counts
// lines, so a pane of millions of lines costs little more than their text.
//
// It works as a read-only text control does: a caret that the arrow keys, Home/End, PageUp/Down
// and Ctrl+Home/End move, with Shift extending the selection; selection by mouse (double-click a
// word, triple-click a line, dragging past an edge scrolls), which on X11 also becomes the
// primary selection; Ctrl+A, Ctrl+C and a context menu; zoom with Ctrl+wheel, Ctrl+=, Ctrl+- and
// Ctrl+0. Ctrl+F opens a find bar at its foot, which can also show only the lines that match, in
// their folders. A folder's lines can be folded away under its line (TShownLines): by its marker,
// Ctrl+[ and Ctrl+], Ctrl+Alt+[ and Ctrl+Alt+] for all, or the context menu; the caret, the
// scroll bar, find and assistive technology go by the lines shown, and a copy takes what a
// selection spans, folded lines too. Its text is paper whatever the desktop's colours:
// the listing's own colours on white. Screen readers read it through a QAccessibleTextInterface.
//
// The widget puts its parts together: where the keys move the caret (StepCaret), the find bar's
// searches (TFindController), the clipboard (TClipboardController) and what assistive technology
// is told (paneAccessible.h).
//
// Capacity: kLineCapacity lines and kTextCapacity bytes of text; the line past either fails with
// ELineInsertionError ("RichEdit line insertion error") and the lines before it stay.
class TOutputPane final : public QAbstractScrollArea, public kestrova::TOutputSink {
  Q_OBJECT

 public:
  static constexpr std::size_t kLineCapacity = std::size_t{1} << 24;  // 16,777,216 lines
  static constexpr std::size_t kTextCapacity = std::size_t{1} << 31;  // 2 GiB

  explicit TOutputPane(QWidget* parent = nullptr);
  ~TOutputPane() override;

  void Clear() override;
  void SetBold(bool bold) override { current_.bold = bold; }
  void SetColor(kestrova::TColor color) override { current_.color = color; }
  void AddLine(std::string_view text) override;

  std::size_t LineCount() const { return lines_.Count(); }
  kestrova::TRecordedLine Line(std::size_t line) const;
  const TLineView& Lines() const { return lines_; }
  // Every line as it is now, for work elsewhere that the pane's changes must not touch.
  TLineSnapshot Snapshot() const { return lines_.Snapshot(0, lines_.Count()); }
  std::size_t BytesReserved() const { return lines_.BytesReserved(); }
  // A smaller capacity than the built-in one, for trying the failure without millions of lines.
  void SetLineCapacity(std::size_t lines) { lineCapacity_ = lines; }

  // The caret, and the selection between the anchor and the caret.
  TTextPosition Caret() const { return caret_; }
  TTextRange Selection() const { return Ordered(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  // Moves the anchor and the caret (clamped to the text) and scrolls the caret into view.
  void SetSelection(TTextPosition anchor, TTextPosition caret);
  QString SelectedText() const;
  QString SelectedHtml() const;
  void SelectAll();
  void Copy() const;
  void ScrollToEnd();
  // Scrolls so that `position`'s line is in view; `centre` puts it mid-pane when it was not.
  void ScrollTo(TTextPosition position, bool centre = false);
  std::size_t FirstVisibleLine() const;

  // The text's font, zoomed; and the zoom in points from the designed size.
  const QFont& TextFont() const { return layout_.Font(false); }
  int Zoom() const { return zoom_; }
  void ZoomBy(int points);
  void ResetZoom();

  TFindBar& FindBar() const { return *findBar_; }
  // Commands of the window's that the context menu offers after "复制" and "全选", with the keys
  // the window gives them.
  void SetContextActions(QList<QAction*> actions) { contextActions_ = std::move(actions); }

  // Whether the find bar is offered; taking it away closes it.
  void SetFindAllowed(bool allowed);
  void OpenFindBar();
  // Finds the find bar's text from the selection on, a slice at a time; FindFinished tells the end.
  void Find(bool forward);
  bool Finding() const { return find_.Running(); }

  // Which lines are shown: folds, or the find bar's filter.
  const TShownLines& Shown() const { return shown_; }
  // Folds or unfolds the folder of `line`: the folder whose line it is, or else the one it is in.
  void SetFolded(std::size_t line, bool folded);
  void SetAllFolded(bool folded);
  // The folder that SetFolded(line, folded) would fold or unfold, if there is one to.
  std::optional<std::size_t> FoldTarget(std::size_t line, bool folded) const;

  // For assistive technology: the lines shown as one string, joined by "\n".
  std::size_t TextLength() const;
  std::string ShownText(TTextRange range) const;
  bool IsLastShown(std::size_t line) const;
  std::size_t OffsetOf(TTextPosition position) const;
  TTextPosition PositionAtOffset(std::size_t offset) const;
  // The character at `position` in viewport coordinates; empty when its line is not in view.
  QRect CharacterRect(TTextPosition position);
  // The position under a point of the viewport.
  TTextPosition HitTest(QPointF point);
  int LineLength(std::size_t line) const { return ::LineLength(lines_, line); }

 Q_SIGNALS:
  void FindFinished(bool found);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // The layouts, for the viewport as it is now.
  TLayoutCache& Layout();
  void UpdateScrollBar();
  void ScheduleRefresh();
  void Refresh();
  void ApplyFonts();
  void PlaceFindBar();
  void MoveCaret(const TCaretMove& move);
  void SelectionChanged(bool caretMoved);
  void StartSearch(bool forward, TTextPosition from);
  void CloseFindBar();
  void DragTo(QPointF point);
  void RestartCaretBlink();
  void AnnounceTextChange();
  // Other lines are shown now: keeps `top` at the top, or the nearest line shown above it, and
  // the caret and anchor on lines shown.
  void ShownChanged(std::size_t top, std::optional<TTextNotice> notice = std::nullopt);
  std::optional<TTextNotice> FoldNotice(std::size_t span, TTextNotice::TKind kind) const;
  void FilterChanged();
  std::size_t ScrollIndex() const;
  void UpdateHover(QPointF point);
  // Calls copy(clipboard, range) with the lines a copy of the selection takes.
  template <typename F>
  auto Copied(F&& copy) const;
  // The folder line whose marker is at `point`, if one is.
  std::optional<std::size_t> MarkerAt(QPointF point);
  QList<QTextLayout::FormatRange> Formats(std::size_t line, const QString& text) const;

  TLineStore lines_;
  TFolderSpans spans_;
  TShownLines shown_{spans_};
  TLineStore::TAttributes current_;
  std::size_t lineCapacity_ = kLineCapacity;
  int zoom_ = 0;
  TLayoutCache layout_{lines_};
  bool refreshPending_ = false;
  QTimer refreshTimer_;
  QElapsedTimer sinceRefresh_;

  TTextPosition anchor_;
  TTextPosition caret_;
  qreal preferredX_ = -1;  // where Up and Down keep the caret, across short lines
  bool selecting_ = false;
  bool selectingLines_ = false;  // a triple-click drag extends by whole lines
  std::size_t lineAnchor_ = 0;
  QPointF lastMouse_;
  QBasicTimer autoScroll_;
  QBasicTimer caretBlink_;
  bool caretShown_ = true;
  QElapsedTimer sinceDoubleClick_;
  QPointF doubleClickAt_;
  std::optional<std::size_t> hoverFolder_;
  std::size_t filterShown_ = 0;  // the generation of the filter whose lines are shown  // the
                                 // folder line under the pointer

  QList<QAction*> contextActions_;  // the window's
  TFindBar* findBar_;               // a child of the pane
  bool findAllowed_ = true;
  TFindController find_;
  TClipboardController clipboard_{lines_};

  mutable TLineOffsets offsets_;  // of the lines shown
  TTextNotices notices_;
};
