// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "printPreview.h"

#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <functional>
#include <initializer_list>

#include "errorDisplay.h"
#include "listingPrinter.h"
#include "ui_printPreview.h"

TPrintPreview::TPrintPreview(TListingPrinter& pages, QWidget* parent)
    : QDialog(parent), form_(std::make_unique<Ui::TPrintPreview>()), ui_(*form_) {
  ui_.setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  // As designed, or smaller on a small screen.
  if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen()) {
    resize(size().boundedTo(screen->availableGeometry().size() * 9 / 10));
  }
  TPreviewPages& view = *ui_.Pages;
  connect(&view, &TPreviewPages::CurrentPageChanged, this, &TPrintPreview::ShowCurrentPage);
  view.SetPages(pages);
  ShowCurrentPage(view.CurrentPage());

  connect(ui_.ButtonZoomOut, &QPushButton::clicked, &view, &TPreviewPages::ZoomOut);
  connect(ui_.ButtonZoomIn, &QPushButton::clicked, &view, &TPreviewPages::ZoomIn);
  connect(ui_.ButtonFitWidth, &QPushButton::clicked, &view, &TPreviewPages::FitWidth);
  connect(ui_.ButtonPrint, &QPushButton::clicked, this, &TPrintPreview::ButtonPrintClick);
  connect(ui_.ButtonClose, &QPushButton::clicked, this, &QDialog::reject);

  // The dialog's keys, whichever of its widgets has the focus.
  const auto keys = [this](std::initializer_list<QKeySequence> sequences,
                           std::function<void()> act) {
    for (const QKeySequence& sequence : sequences) {
      connect(new QShortcut(sequence, this), &QShortcut::activated, this, act);
    }
  };
  keys({QKeySequence(Qt::Key_PageDown)}, [&view] { view.NextPage(); });
  keys({QKeySequence(Qt::Key_PageUp)}, [&view] { view.PreviousPage(); });
  keys({QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)},
       [&view] { view.ShowPage(0); });
  keys({QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)},
       [&view] { view.ShowPage(view.PageCount() - 1); });
  keys({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::Key_Plus),
        QKeySequence(Qt::Key_Equal)},
       [&view] { view.ZoomIn(); });
  keys({QKeySequence::ZoomOut, QKeySequence(Qt::Key_Minus)}, [&view] { view.ZoomOut(); });
  keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [&view] { view.FitWidth(); });
  view.setFocus();
}

TPrintPreview::~TPrintPreview() = default;

int TPrintPreview::PageCount() const { return ui_.Pages->PageCount(); }

int TPrintPreview::CurrentPage() const { return ui_.Pages->CurrentPage(); }

QString TPrintPreview::PageText() const { return ui_.LabelPage->text(); }

void TPrintPreview::ButtonPrintClick() {
  RunHandler([this] { Q_EMIT PrintAsked(); });
}

void TPrintPreview::ShowCurrentPage(int page) {
  const QString text = QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(PageCount());
  ui_.LabelPage->setText(text);
  // A screen reader hears the page turned to in the view's description.
  ui_.Pages->setAccessibleDescription(text);
}
