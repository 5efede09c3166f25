// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/shell/anchor_layout.h"

#include <QFontMetricsF>
#include <QWidget>
#include <QWidgetItem>

#include <cmath>

namespace tsaa::ui {

namespace {
// For example, a change of -7 at 50 % gives -3, not -4.
int Share(int change, int percent) {
  // Truncation toward zero, as the resizing of the original windows did.
  return change * percent / 100;
}
}  // namespace

// Each edge moves by its anchor's percentage of the size change. With a design of (10, 10, 50,
// 20), dw 40, left anchor 0 and right anchor 100, left stays 10 and right becomes 60 + 40 = 100,
// giving a width of 90. A negative width or height is clamped to 0.
QRect AnchoredRect(const QRect& design, const Anchors& a, int dw, int dh) {
  const int left = design.left() + Share(dw, a.left);
  const int top = design.top() + Share(dh, a.top);
  // Right and bottom as exclusive edges, so a 100 % anchor keeps the gap to the window's edge.
  const int right = design.left() + design.width() + Share(dw, a.right);
  const int bottom = design.top() + design.height() + Share(dh, a.bottom);
  return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetricsF m(font);
  // The average width of the 52 letters, as dialog units have always been measured.
  const double average = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  DialogUnits u;
  // One horizontal unit is a quarter of the average letter width, and one vertical unit an eighth
  // of the font height.
  u.x = average / 4.0;
  u.y = m.height() / 8.0;
  return u;
}

QRect DialogUnits::toPixels(int x0, int y0, int width, int height) const {
  const int left = int(std::lround(x0 * x));
  const int top = int(std::lround(y0 * y));
  const int right = int(std::lround((x0 + width) * x));
  const int bottom = int(std::lround((y0 + height) * y));
  // Both edges are rounded separately, so rectangles that touch in dialog units still touch in
  // pixels. With x = 1.75, x0 = 2 and width = 3, left is 4 and right 9, giving a width of 5.
  return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::toPixels(int width, int height) const {
  return QSize(int(std::lround(width * x)), int(std::lround(height * y)));
}

AnchorLayout::AnchorLayout(QSize designSize, QWidget* parent) : QLayout(parent), designSize_(designSize) {
  setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout() {
  // The layout owns its items and deletes them.
  for (Entry& e : entries_) delete e.item;
}

void AnchorLayout::addAnchored(QWidget* widget, const QRect& design, const Anchors& anchors) {
  addChildWidget(widget);
  entries_.push_back({new QWidgetItem(widget), design, anchors});
  invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
  // A plain item is placed at the origin with its size hint and default anchors.
  entries_.push_back({item, QRect(QPoint(0, 0), item->sizeHint()), Anchors{}});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
  return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)].item : nullptr;
}

// The item taken out passes to the caller, who must delete it.
QLayoutItem* AnchorLayout::takeAt(int index) {
  if (index < 0 || size_t(index) >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_[size_t(index)].item;
  entries_.erase(entries_.begin() + index);
  return item;
}

int AnchorLayout::count() const { return int(entries_.size()); }

QSize AnchorLayout::sizeHint() const { return designSize_; }

// The design size is both the preferred and the smallest size, so shares of the change are
// normally zero or more.
QSize AnchorLayout::minimumSize() const { return designSize_; }

void AnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // The change is measured against the design size; each item's design rectangle is then shifted
  // to the layout's origin.
  const int dw = rect.width() - designSize_.width();
  const int dh = rect.height() - designSize_.height();
  for (const Entry& e : entries_)
    e.item->setGeometry(AnchoredRect(e.design, e.anchors, dw, dh).translated(rect.topLeft()));
}

}  // namespace tsaa::ui
