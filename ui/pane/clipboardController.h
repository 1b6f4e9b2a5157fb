// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QMimeData>
#include <QString>
#include <cstddef>
#include <optional>

#include "lineStore.h"
#include "textSelection.h"

// What the pane puts on the clipboard: a snapshot of the selected lines, turned into text or HTML
// (by the listing writer) only when a program asks for it, and not kept afterwards, so that
// copying a million lines is instant and the clipboard holds little more than the snapshot. Plain
// text is always offered; HTML only while it comes to at most kHtmlByteLimit, which a full pane of
// an ordinary listing stays under, so that one paste never needs gigabytes more.
class TListingMimeData final : public QMimeData {
  Q_OBJECT

 public:
  static constexpr std::size_t kHtmlByteLimit = std::size_t{3} << 29;  // 1.5 GiB

  TListingMimeData(const TLineStore& lines, const TTextRange& range);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  bool OffersHtml() const;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  TLineSnapshot lines_;
  TTextRange range_;
  mutable std::optional<std::size_t> htmlSize_;
};

// The pane's side of the clipboard: Ctrl+C and "复制" copy the selection, and on X11 a selection
// made with the mouse is also the primary selection, which a middle click pastes elsewhere. A
// failure to copy is shown by the error display, never thrown into Qt's event dispatch.
class TClipboardController {
 public:
  explicit TClipboardController(const TLineStore& lines) : lines_(lines) {}

  void Copy(const TTextRange& range) const;
  void SetPrimarySelection(const TTextRange& range) const;
  // What a copy of `range` carries, as text and as HTML.
  QString Text(const TTextRange& range) const;
  QString Html(const TTextRange& range) const;

 private:
  const TLineStore& lines_;
};
