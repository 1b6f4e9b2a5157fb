// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QStatusBar>
#include <string_view>

#include "outputDirTree.h"

class QLabel;

// The window's status bar: one text, set by the Output command. The text sits in a label of its
// own, so that hovering over menu items, which sends empty status tips, does not wipe it. What it
// has to tell besides (the counts of the last listing) is the text's tool tip, and the status bar's
// description to screen readers.
class TStatusBar final : public QStatusBar, public kestrova::TStatusReceiver {
  Q_OBJECT

 public:
  explicit TStatusBar(QWidget* parent = nullptr);

  void SetStatusText(std::string_view text) override;
  QString StatusText() const;
  // Empty for none.
  void SetDetails(const QString& details);

 private:
  QLabel* text_;  // a child of the status bar
};
