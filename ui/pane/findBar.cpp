// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "findBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// Every child widget has the bar as parent, which owns and deletes them; the buttons are reached
// only through their connections.
TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindBar"));
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);

  auto* label = new QLabel(QStringLiteral("查找："), this);
  label->setTextFormat(Qt::PlainText);
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("FindText"));
  label->setBuddy(text_);
  auto* previous = new QToolButton(this);
  previous->setObjectName(QStringLiteral("FindPrevious"));
  previous->setText(QStringLiteral("上一个"));
  previous->setToolTip(QStringLiteral("查找上一个 (Shift+F3)"));
  auto* next = new QToolButton(this);
  next->setObjectName(QStringLiteral("FindNext"));
  next->setText(QStringLiteral("下一个"));
  next->setToolTip(QStringLiteral("查找下一个 (F3)"));
  caseSensitive_ = new QCheckBox(QStringLiteral("区分大小写"), this);
  caseSensitive_->setObjectName(QStringLiteral("FindCaseSensitive"));
  filter_ = new QCheckBox(QStringLiteral("只显示匹配行"), this);
  filter_->setObjectName(QStringLiteral("FindFilter"));
  filter_->setToolTip(QStringLiteral("只显示含有查找内容的行，以及它们所在的各级文件夹"));
  note_ = new QLabel(this);
  note_->setTextFormat(Qt::PlainText);
  note_->setObjectName(QStringLiteral("FindNote"));
  // A long note is cut at the bar's end rather than squeezing the text field to nothing; a count,
  // which the note starts with, stays whole.
  note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Wide enough for a count such as "共 99,999 处", so the count at the start of the note stays
  // whole.
  note_->setMinimumWidth(note_->fontMetrics().horizontalAdvance(QStringLiteral("共 99,999 处")));
  // At least six average characters wide, however narrow the bar gets.
  text_->setMinimumWidth(text_->fontMetrics().averageCharWidth() * 6);
  // The switches keep their whole labels.
  caseSensitive_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  filter_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("FindClose"));
  close->setText(QStringLiteral("关闭"));
  close->setToolTip(QStringLiteral("关闭查找栏 (Esc)"));

  layout->addWidget(label);
  // The text field and the note each take stretch 1, so they split any spare width equally.
  layout->addWidget(text_, 1);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(caseSensitive_);
  layout->addWidget(filter_);
  layout->addWidget(note_, 1);
  layout->addWidget(close);

  // Key presses in the text field reach eventFilter before QLineEdit handles them.
  text_->installEventFilter(this);
  connect(text_, &QLineEdit::textEdited, this, &TFindBar::TextEdited);
  // A change of case re-emits TextEdited with its bool dropped, so it restarts the search just as
  // an edit does.
  connect(caseSensitive_, &QCheckBox::toggled, this, &TFindBar::TextEdited);
  connect(filter_, &QCheckBox::toggled, this, &TFindBar::FilterToggled);
  connect(previous, &QToolButton::clicked, this, [this] { Q_EMIT FindRequested(false); });
  connect(next, &QToolButton::clicked, this, [this] { Q_EMIT FindRequested(true); });
  connect(close, &QToolButton::clicked, this, &TFindBar::Close);
  // The bar stays hidden until Open.
  hide();
}

QString TFindBar::Text() const { return text_->text(); }

bool TFindBar::CaseSensitive() const { return caseSensitive_->isChecked(); }

bool TFindBar::Filter() const { return filter_->isChecked(); }

void TFindBar::SetFilter(bool filter) { filter_->setChecked(filter); }

void TFindBar::Escape() {
  // The controller sets filterRunning_; while it is true, Esc only asks for the filter to stop and
  // the bar stays open.
  if (filterRunning_) {
    Q_EMIT FilterStopped();
  } else {
    Close();
  }
}

void TFindBar::Open() {
  show();
  text_->setFocus(Qt::ShortcutFocusReason);
  // Selecting the old text lets a new one be typed over it.
  text_->selectAll();
}

void TFindBar::SetNote(const QString& note) { note_->setText(note); }

QString TFindBar::Note() const { return note_->text(); }

void TFindBar::Close() {
  hide();
  // Clearing the note keeps a stale count off a reopened bar. Closed comes after hide, so handlers
  // see the bar hidden, and TFindController::MatchesIn then gives no matches.
  SetNote({});
  Q_EMIT Closed();
}

// Keys the text field would otherwise keep or let go unused; they also work on the bar's buttons.
bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_F3:
        // Returning true keeps the key from the line edit; Shift turns the search backward.
        Q_EMIT FindRequested(!shift);
        return true;
      case Qt::Key_Escape:
        Escape();
        return true;
      default:
        // The platform's find key, pressed again in the field, reselects the text.
        if (key->matches(QKeySequence::Find)) {
          text_->selectAll();
          return true;
        }
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  // Only Esc and F3 are taken here; other keys go to the base class, which ignores them so they
  // pass on to the parent.
  if (event->key() == Qt::Key_Escape) {
    Escape();
  } else if (event->key() == Qt::Key_F3) {
    Q_EMIT FindRequested(!(event->modifiers() & Qt::ShiftModifier));
  } else {
    QWidget::keyPressEvent(event);
  }
}
