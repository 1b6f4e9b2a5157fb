// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "clipboardController.h"

#include <QApplication>
#include <QClipboard>
#include <memory>

#include "errorDisplay.h"
#include "listingWriter.h"
#include "utf8Text.h"

namespace {

const QString kPlain = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");

}  // namespace

// The snapshot holds only the selected lines, so the range is moved to start at its line 0.
TListingMimeData::TListingMimeData(const TLineStore& lines, const TTextRange& range)
    : lines_(lines.Snapshot(range.from.line, range.to.line + 1)),
      range_{{0, range.from.column}, {range.to.line - range.from.line, range.to.column}} {}

bool TListingMimeData::OffersHtml() const {
  if (!htmlSize_) htmlSize_ = ListingHtmlSize(lines_, range_);
  return *htmlSize_ <= kHtmlByteLimit;
}

QStringList TListingMimeData::formats() const {
  return OffersHtml() ? QStringList{kPlain, kHtml} : QStringList{kPlain};
}

bool TListingMimeData::hasFormat(const QString& mimeType) const {
  return mimeType == kPlain || (mimeType == kHtml && OffersHtml());
}

QVariant TListingMimeData::retrieveData(const QString& mimeType, QMetaType) const {
  // UTF-8 bytes, which is what the clipboard sends; QMimeData turns them into a QString for
  // those who ask for one.
  if (mimeType == kPlain) return ListingText(lines_, range_);
  if (mimeType == kHtml && OffersHtml()) return ListingHtml(lines_, range_, *htmlSize_);
  return {};
}

void TClipboardController::Copy(const TTextRange& range) const {
  if (range.IsEmpty()) return;
  RunHandler([&] {
    // The clipboard takes ownership.
    QApplication::clipboard()->setMimeData(
        std::make_unique<TListingMimeData>(lines_, range).release());
  });
}

void TClipboardController::SetPrimarySelection(const TTextRange& range) const {
  QClipboard* clipboard = QApplication::clipboard();
  if (range.IsEmpty() || !clipboard->supportsSelection()) return;
  RunHandler([&] {
    clipboard->setMimeData(std::make_unique<TListingMimeData>(lines_, range).release(),
                           QClipboard::Selection);
  });
}

QString TClipboardController::Text(const TTextRange& range) const {
  return range.IsEmpty() ? QString() : Utf8String(ListingText(lines_, range));
}

QString TClipboardController::Html(const TTextRange& range) const {
  return range.IsEmpty() ? QString() : QString::fromUtf8(ListingHtml(lines_, range));
}
