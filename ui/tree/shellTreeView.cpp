// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "shellTreeView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "errorDisplay.h"
#include "folderOpener.h"
#include "pathEncoding.h"
#include "selectionColours.h"

namespace {

// Draws the keyboard focus as a frame that stands out from the selection under it: the style's
// own frame is all but the selection's colour, and shows only after Tab.
class TFocusFrameDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int kWidth = 2;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (!(option.state & QStyle::State_HasFocus)) return;
    const QColor frame = kestrova::tree::FocusFrameColour(
        option.palette, option.state.testFlag(QStyle::State_Selected));
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(frame);
    const QRect outer = option.rect;
    const QRect inner = outer.adjusted(kWidth, kWidth, -kWidth, -kWidth);
    painter->drawRect(outer.left(), outer.top(), outer.width(), kWidth);
    painter->drawRect(outer.left(), inner.bottom() + 1, outer.width(), kWidth);
    painter->drawRect(outer.left(), inner.top(), kWidth, inner.height());
    painter->drawRect(inner.right() + 1, inner.top(), kWidth, inner.height());
    painter->restore();
  }
};

}  // namespace

TShellTreeView::TShellTreeView(QWidget* parent) : TShellTreeView(ReadSortedSubfolders, parent) {}

TShellTreeView::TShellTreeView(TReadSubfolders read, QWidget* parent)
    : QTreeView(parent), model_(new TShellFolderModel(this, std::move(read))) {
  setModel(model_);
  setHeaderHidden(true);
  setIndentation(19);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new TFocusFrameDelegate(this));
  ShowSelectionClearly();
  // The one column's width is set by updateGeometries.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Fixed);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TShellTreeView::Change);
  connect(model_, &TShellFolderModel::FoldersGoing, this, &TShellTreeView::FoldersGoing);
  // A folder opened again shows what it holds now.
  connect(this, &QTreeView::expanded, this, &TShellTreeView::RefreshShown);
  reveal_ = new TPathReveal(*this);
  connect(reveal_, &TPathReveal::Failed, this, &TShellTreeView::RevealFailed);
  // F5 is the shortcut of the menu's "刷新", while the tree has the keyboard.
  refresh_ = new QAction(QStringLiteral("刷新"), this);
  refresh_->setShortcut(QKeySequence(Qt::Key_F5));
  refresh_->setShortcutContext(Qt::WidgetShortcut);
  refresh_->setShortcutVisibleInContextMenu(true);
  addAction(refresh_);
  connect(refresh_, &QAction::triggered, this, [this] { RunHandler([&] { RefreshSelected(); }); });
  // A double click on a name chooses the folder; only the arrow expands and collapses it.
  setExpandsOnDoubleClick(false);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index == currentIndex() && (model_->flags(index) & Qt::ItemIsSelectable)) Q_EMIT Chosen();
  });
  // "Filled" means once the window is up and events flow: the owner has connected to Change by
  // then, and hears of the first selection like of any other.
  QMetaObject::invokeMethod(this, &TShellTreeView::SelectRoot, Qt::QueuedConnection);
}

void TShellTreeView::SelectRoot() {
  const QModelIndex root = model_->index(0, 0);
  setCurrentIndex(root);
  expand(root);
  reveal_->TreeFilled();
}

// The selection fill must stand out from the background whatever the desktop's colours; the rest
// of the palette is the desktop's. Worked out again from what the view inherits whenever that
// changes.
void TShellTreeView::ShowSelectionClearly() {
  const QPalette inherited =
      parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(this);
  const QPalette clear = kestrova::tree::WithVisibleSelection(inherited);
  QPalette own = palette();
  bool changed = false;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
      if (own.color(group, role) == clear.color(group, role)) continue;
      own.setColor(group, role, clear.color(group, role));
      changed = true;
    }
  }
  // Setting the palette comes back here once, with nothing left to change.
  if (changed) setPalette(own);
}

void TShellTreeView::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
    ShowSelectionClearly();
  }
}

void TShellTreeView::Reveal(std::string path, std::chrono::milliseconds patience) {
  reveal_->Start(std::move(path), patience);
}

void TShellTreeView::RefreshSelected() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) model_->Refresh(up);
  RefreshShown(current);
}

// The folder and, as the view shows them, the folders expanded below it.
void TShellTreeView::RefreshShown(const QModelIndex& folder) {
  model_->Refresh(folder);
  for (int row = 0; row < model_->rowCount(folder); ++row) {
    const QModelIndex child = model_->index(row, 0, folder);
    if (isExpanded(child)) RefreshShown(child);
  }
}

// Where the selection is among folders that are gone, or below them, it moves to their parent, so
// that the owner hears of the change as of any other. Left to itself, the view would move it to a
// neighbour, or lose it without a word when it was further down.
void TShellTreeView::FoldersGoing(const QModelIndex& parent, int first, int last) {
  for (QModelIndex at = currentIndex(); at.isValid(); at = at.parent()) {
    if (at.parent() == parent && at.row() >= first && at.row() <= last) {
      setCurrentIndex(parent);
      return;
    }
  }
}

// The one column is as wide as the widest name shown, so that a deep folder's name scrolls sideways
// instead of being cut short, and at least as wide as the view, so that a selection spans the row.
// Resizing the column brings the view back here once more, with nothing left to change.
void TShellTreeView::updateGeometries() {
  const int width = std::max(viewport()->width(), sizeHintForColumn(0));
  if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
  QTreeView::updateGeometries();
}

std::string TShellTreeView::SelectedPath() const { return model_->Path(currentIndex()); }

// The base class brings the column's left edge into sight, which for a deep folder hides its name.
// Instead the sideways scroll moves only as far as it takes to show the folder's expander, icon
// and name, the start of them where not all fits.
void TShellTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QScrollBar* sideways = horizontalScrollBar();
  const int before = sideways->value();
  QTreeView::scrollTo(index, hint);
  sideways->setValue(before);
  if (!index.isValid()) return;
  const QRect item = visualRect(index);
  const int left = item.left() - indentation();
  const int right = item.left() + sizeHintForIndex(index).width();
  const int width = viewport()->width();
  if (left < 0 || right - left > width) {
    sideways->setValue(sideways->value() + left);
  } else if (right > width) {
    sideways->setValue(sideways->value() + right - width);
  }
}

void TShellTreeView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (currentIndex().isValid()) Q_EMIT Chosen();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TShellTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid() && (model_->flags(under) & Qt::ItemIsSelectable)) setCurrentIndex(under);
    return;
  }
  QTreeView::mousePressEvent(event);
}

void TShellTreeView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex current = currentIndex();
  const bool offTheNode =
      event->reason() == QContextMenuEvent::Mouse && !visualRect(current).contains(event->pos());
  if (!current.isValid() || offTheNode) return;
  const std::string path = model_->Path(current);
  QMenu menu(this);
  if (!contextActions_.isEmpty()) {
    menu.addActions(contextActions_);
    menu.addSeparator();
  }
  // A virtual folder ("计算机") can be read again, but neither opened nor copied.
  if (model_->IsFileSystemFolder(current)) {
    connect(menu.addAction(QStringLiteral("打开")), &QAction::triggered, this,
            [this, path] { RunHandler([&] { kestrova::tree::OpenInFileManager(path, this); }); });
    connect(menu.addAction(QStringLiteral("复制路径")), &QAction::triggered, this,
            [this, path] { RunHandler([&] { CopyPath(path); }); });
    menu.addSeparator();
  }
  menu.addAction(refresh_);
  // From the keyboard the menu opens at the folder, not wherever the pointer happens to be.
  const QPoint at = event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : viewport()->mapToGlobal(visualRect(current).center());
  menu.exec(at);
}

// Pasted as text, the path gives back its exact bytes; file managers take the URL.
void TShellTreeView::CopyPath(const std::string& path) const {
  auto mime = std::make_unique<QMimeData>();
  mime->setText(QString::fromStdString(kestrova::tree::PastableText(path)));
  mime->setData(QStringLiteral("text/uri-list"),
                QByteArray::fromStdString(kestrova::tree::FileUrl(path) + "\r\n"));
  QApplication::clipboard()->setMimeData(mime.release());
}
