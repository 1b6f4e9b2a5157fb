// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The small bar at the foot of the output pane for finding a text in the listing: "查找：" and
// the text, the previous and next buttons, "区分大小写", "只显示匹配行", a note ("找不到…",
// wrapped, "共 N 处") and a close button. Enter and F3 find the next match, with Shift the
// previous one; Esc stops a filter still being made, and otherwise closes the bar.
class TFindBar final : public QWidget {
  Q_OBJECT

 public:
  explicit TFindBar(QWidget* parent = nullptr);

  QString Text() const;
  bool CaseSensitive() const;
  // Whether only the lines that match are to be shown.
  bool Filter() const;
  void SetFilter(bool filter);
  // Whether Esc stops a filter (FilterStopped) rather than closing the bar.
  void SetFilterRunning(bool running) { filterRunning_ = running; }
  // Shows the bar with the text field focused and its text selected.
  void Open();
  void SetNote(const QString& note);
  QString Note() const;
  // Hides the bar; Closed follows.
  void Close();

 Q_SIGNALS:
  // The user asks for the next (forward) or previous match.
  void FindRequested(bool forward);
  // The text or the case option changed: the search starts again from where it stood.
  void TextEdited();
  void FilterToggled(bool filter);
  void FilterStopped();
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* text_;
  void Escape();

  QCheckBox* caseSensitive_;
  QCheckBox* filter_;
  QLabel* note_;
  bool filterRunning_ = false;
};
