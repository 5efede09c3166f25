// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A layout that keeps every control where the window's design put it and lets
// each corner follow a change of the window size by a fixed percentage: the
// top-left corner by (left, top), the bottom-right corner by (right, bottom).
// This is how the resizable windows of the program stretch and move controls.

#include <QLayout>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

namespace tsaa::ui {

struct Anchors {
  int left = 0;    // percent of the width change the left edge moves
  int top = 0;     // percent of the height change the top edge moves
  int right = 0;   // percent of the width change the right edge moves
  int bottom = 0;  // percent of the height change the bottom edge moves
};

// Where a control goes when the area grows by (dw, dh) from the design size.
QRect AnchoredRect(const QRect& design, const Anchors& anchors, int dw, int dh);

// Window design coordinates are in dialog units: a quarter of the average
// character width and an eighth of the character height of the window's font.
struct DialogUnits {
  double x = 1.5;
  double y = 1.625;
  static DialogUnits ForFont(const QFont& font);
  QRect toPixels(int x0, int y0, int width, int height) const;
  QSize toPixels(int width, int height) const;
};

class AnchorLayout : public QLayout {
  Q_OBJECT

 public:
  // `designSize`: the size of the area the rectangles were designed for; the
  // area never shrinks below it.
  explicit AnchorLayout(QSize designSize, QWidget* parent = nullptr);
  ~AnchorLayout() override;

  // Puts `widget` at `design` (pixels inside the designed area).
  void addAnchored(QWidget* widget, const QRect& design, const Anchors& anchors);

  QSize designSize() const { return designSize_; }

  void addItem(QLayoutItem* item) override;  // unanchored items stay at the top left
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    QRect design;
    Anchors anchors;
  };
  QSize designSize_;
  std::vector<Entry> entries_;
};

}  // namespace tsaa::ui
