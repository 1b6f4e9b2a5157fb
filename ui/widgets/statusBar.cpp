// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "statusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), text_(new QLabel(this)) {
  setSizeGripEnabled(false);
  // Status texts name folders and files: a name is shown as it is, never read as markup.
  text_->setTextFormat(Qt::PlainText);
  addWidget(text_, 1);
}

void TStatusBar::SetStatusText(std::string_view text) {
  text_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString TStatusBar::StatusText() const { return text_->text(); }

void TStatusBar::SetDetails(const QString& details) {
  text_->setToolTip(details);
  setAccessibleDescription(details);
}
