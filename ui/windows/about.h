// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormAbout;
}

// The About dialog: the program's name, version, designer and purpose. Created once, shown
// modally as often as asked, hidden again by "确定" or its close box.
class TFormAbout final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);
  ~TFormAbout() override;

  void ButtonOkClick();

 private:
  // The form uic makes of about.ui, which only this dialog's own source includes; ui_ names it.
  const std::unique_ptr<Ui::TFormAbout> form_;
  Ui::TFormAbout& ui_;
};

// The one About dialog, created by the application at start-up.
extern TFormAbout* FormAbout;
