// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/rating_band.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/results/test_data.h"
#include "app/windows/base/window_texts.h"

namespace tsaa::ui {

namespace {

// Fixed width of the band in pixels; the stretch that ShowRating adds after it gives the rest of
// the cell to the text.
constexpr int kBandWidth = 6;
// Object name that RatingBand searches for, so the band and its layout are built once per cell and
// reused on every later call.
const char* const kBandName = "ratingBand";

// Paints itself in its colour, whatever the palette a skin gives the window.
class Band : public QWidget {
 public:
  explicit Band(QWidget* parent) : QWidget(parent) {}
  // Stores the colour and schedules a repaint; paintEvent fills the whole widget with it, so no
  // palette or style is involved.
  void setColour(const QColor& colour) {
    colour_ = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

}  // namespace

QColor RatingColour(int rating) {
  // Colours told apart also by readers with red-green weakness (light to dark as well as green to red).
  static const QColor colours[kRatingCount] = {QColor(0x1a, 0x96, 0x41), QColor(0x66, 0xbd, 0x63),
                                               QColor(0xc2, 0xe6, 0x99), QColor(0xfe, 0xe0, 0x8b),
                                               QColor(0xf4, 0x6d, 0x43), QColor(0xb2, 0x18, 0x2b)};
  // Any rating outside 0 .. kRatingCount - 1 gives an invalid QColor, and ShowRating hides the
  // band for it.
  return rating >= 0 && rating < kRatingCount ? colours[rating] : QColor();
}

QString RatingWord(int rating) {
  return rating >= 0 && rating < kRatingCount ? texts::kRatingWords[rating].text() : QString();
}

QWidget* RatingBand(const QLabel* cell) { return cell->findChild<QWidget*>(QLatin1String(kBandName)); }

void ShowRating(QLabel* cell, const TestData* result, bool untrusted) {
  // Only ShowRating gives a child the band's object name, and it always makes a Band, so the cast
  // holds for any child that lookup finds.
  auto* band = static_cast<Band*>(RatingBand(cell));
  if (!band) {
    band = new Band(cell);
    band->setObjectName(QLatin1String(kBandName));
    band->setFixedWidth(kBandWidth);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(band);
    row->addStretch(1);
  }
  // A missing result and an untrusted one are both shown as kNoRating, so the band's colour comes
  // only from a trusted rating.
  const int rating = result && !untrusted ? result->rating : kNoRating;
  const QColor colour = RatingColour(rating);
  band->setVisible(colour.isValid());
  // The property is written on every call, so it holds the last rating even while the band is
  // hidden.
  band->setProperty("rating", rating);
  if (colour.isValid()) {
    band->setColour(colour);
    band->setToolTip(RatingWord(rating));
  }
  // An untrusted cell keeps the tooltip its caller set (the reasons it is untrusted). Any other
  // cell gets the rating word, which is empty when there is no rating.
  if (!untrusted) cell->setToolTip(RatingWord(rating));
}

}  // namespace tsaa::ui
