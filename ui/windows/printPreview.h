// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TPrintPreview;
}

class TListingPrinter;

// The preview of a print: the pages as they will come out, each painted only once it comes into
// sight, the page shown with the count ("第 N 页，共 M 页"), zoom, "打印" (Ctrl+P) and "关闭"
// (Esc). Wherever the focus is, PageUp and PageDown turn pages, Home and End go to the first and
// the last, Ctrl++ and Ctrl+- (+ and - alone too) zoom and Ctrl+0 fits the width again. Accepted
// once "打印" has been chosen and whoever answered PrintAsked accepted it.
class TPrintPreview final : public QDialog {
  Q_OBJECT

 public:
  // `pages`: paginated, and outliving the dialog.
  TPrintPreview(TListingPrinter& pages, QWidget* parent);
  ~TPrintPreview() override;

  int PageCount() const;
  // From 0.
  int CurrentPage() const;
  QString PageText() const;

  void ButtonPrintClick();

 Q_SIGNALS:
  // "打印": the answer asks how to print, and accepts the preview to go ahead.
  void PrintAsked();

 private:
  void ShowCurrentPage(int page);

  // The form uic makes of printPreview.ui, which only this dialog's own source includes.
  const std::unique_ptr<Ui::TPrintPreview> form_;
  Ui::TPrintPreview& ui_;
};
