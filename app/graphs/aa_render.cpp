// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/aa_render.h"

#include <QPainter>
#include <algorithm>
#include <new>

#include "app/graphs/spectrum_plot.h"
#include "app/graphs/spectrum_plot_curves.h"

namespace tsaa {

namespace {

constexpr int kS = kSupersample;

// du is the horizontal offset from the seed in supersampled pixels.
struct DomeCell {
  int du;
  int dv;  // rows above the seed
};

// The dome above a seed pixel: every cell must have the seed's colour.
std::vector<DomeCell> Dome() {
  std::vector<DomeCell> d;
  auto column = [&](int du, int fromRow, int toRow) {
    for (int v = fromRow; v <= toRow; ++v) d.push_back({du, v});
  };
  // The seed's own column needs rows 1 to 5, since row 0 is the seed itself. Columns ±1 need rows
  // 0 to 5, ±2 and ±3 rows 0 to 4, ±4 rows 0 to 3 and ±5 rows 0 to 1. That makes 49 cells.
  column(0, 1, 5);
  for (int s : {-1, 1}) {
    column(s * 1, 0, 5);
    column(s * 2, 0, 4);
    column(s * 3, 0, 4);
    column(s * 4, 0, 3);
    column(s * 5, 0, 1);
  }
  return d;
}

// Drops the alpha byte; it reads 32 bits per pixel, as in the Format_RGB32 image created below.
inline uint32_t Rgb(const QImage& img, int x, int y) {
  return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] & 0xFFFFFFu;
}

}  // namespace

// Four times the right and bottom edges plus a margin of 20 pixels.
QSize SupersampledSize(const PlotLayout& l) { return QSize(kS * l.right + 20, kS * l.bottom + 20); }

// A non-background pixel is a seed when every dome cell above and beside it has its colour. From
// each seed, every pixel of that colour further down the column, to the image bottom, is marked.
std::vector<uint8_t> ComputeTopsMask(const QImage& super, const PlotLayout& l, bool invert) {
  const int w = super.width(), h = super.height();
  std::vector<uint8_t> mask(size_t(w) * size_t(std::max(h, 0)), 0);
  if (w <= 0 || h <= 0 || l.width() < 2) return mask;
  const uint32_t background = invert ? 0xFFFFFFu : 0u;
  static const std::vector<DomeCell> dome = Dome();
  // Bounded both by the drawing area in supersampled pixels and by the image width.
  const int lastCol = std::min(kS * l.width() + kS - 1, w - 1 - l.left);
  const int lastRow = std::min(kS * (l.bottom - l.top) + kS - 1, h - 1 - l.top);
  const int fullFrom = 5, fullTo = kS * l.width() - 2;
  for (int u = 0; u <= lastCol; ++u) {
    const int x = l.left + u;
    // Within 5 columns of either edge, only the half of the dome that lies inside the area is
    // checked.
    const int duMin = u < fullFrom ? 0 : -5;
    const int duMax = u > fullTo ? 0 : 5;
    // Starting at row 5 keeps the dome rows (up to 5 above) at or below the top of the drawing
    // area.
    for (int v = 5; v <= lastRow; ++v) {
      const int y = l.top + v;
      // A pixel already marked from an earlier seed needs no new test.
      if (mask[size_t(y) * size_t(w) + size_t(x)]) continue;
      const uint32_t c = Rgb(super, x, y);
      if (c == background) continue;
      bool seed = true;
      for (const DomeCell& d : dome) {
        if (d.du < duMin || d.du > duMax) continue;
        const int xx = x + d.du;
        if (xx < 0 || xx >= w || Rgb(super, xx, y - d.dv) != c) {
          seed = false;
          break;
        }
      }
      if (!seed) continue;
      // The marking passes over pixels of other colours and goes on below them.
      for (int yy = y; yy < h; ++yy)
        if (Rgb(super, x, yy) == c) mask[size_t(yy) * size_t(w) + size_t(x)] = 1;
    }
  }
  return mask;
}

// Picture pixel (left+i, top+j) is the mean of the 4 x 4 block at (left+4i, top+4j). Masked
// subpixels count as background, and 0.0625 is 1/16 with rounding. For example, 4 white subpixels
// on black give 4·255/16 = 63.75, which rounds to 64.
void AverageOntoPicture(const QImage& super, const std::vector<uint8_t>* mask, QImage& picture, const PlotLayout& l,
                        bool invert, bool merge) {
  const int sw = super.width(), sh = super.height();
  const int bg = invert ? 255 : 0;
  for (int j = 0; j <= l.bottom - l.top; ++j) {
    const int py = l.top + j;
    const int y0 = l.top + kS * j;
    // Rows whose block would fall outside either image are skipped; columns are treated the same
    // way below.
    if (py < 0 || py >= picture.height() || y0 < 0 || y0 + kS > sh) continue;
    QRgb* out = reinterpret_cast<QRgb*>(picture.scanLine(py));
    for (int i = 0; i <= l.width(); ++i) {
      const int px = l.left + i;
      const int x0 = l.left + kS * i;
      if (px < 0 || px >= picture.width() || x0 < 0 || x0 + kS > sw) continue;
      int sr = 0, sg = 0, sb = 0;
      for (int dy = 0; dy < kS; ++dy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(super.constScanLine(y0 + dy));
        const uint8_t* m = mask ? mask->data() + size_t(y0 + dy) * size_t(sw) : nullptr;
        for (int dx = 0; dx < kS; ++dx) {
          if (m && m[x0 + dx]) {
            sr += bg;
            sg += bg;
            sb += bg;
          } else {
            const QRgb c = row[x0 + dx];
            sr += qRed(c);
            sg += qGreen(c);
            sb += qBlue(c);
          }
        }
      }
      const int r = std::min(int(0.5 + sr * 0.0625), 255);
      const int g = std::min(int(0.5 + sg * 0.0625), 255);
      const int b = std::min(int(0.5 + sb * 0.0625), 255);
      // Background blocks keep what was painted before the curves (the grid).
      if (invert ? (r >= 230 && g >= 230 && b >= 230) : (r + g + b <= 50)) continue;
      // When merging on a dark background, a dark block (all channels below 128) that is darker
      // than the pixel already there is not written, so a later curve's faint edge cannot dim an
      // earlier curve. The light background works the same way in reverse.
      if (merge) {
        const QRgb old = out[px];
        const double yNew = 0.3 * r + 0.59 * g + 0.11 * b;
        const double yOld = 0.3 * qRed(old) + 0.59 * qGreen(old) + 0.11 * qBlue(old);
        if (invert ? (r > 128 && g > 128 && b > 128 && yNew > yOld) : (r < 128 && g < 128 && b < 128 && yNew < yOld))
          continue;
      }
      out[px] = qRgb(r, g, b);
    }
  }
}

// A degenerate layout returns true without drawing. With perCurve, the supersampled image is
// cleared and drawn once per curve; otherwise all curves are drawn in one pass (index -1).
bool DrawCurvesAntiAliased(const SpectrumPlot& p, QImage& picture, bool perCurve) {
  const PlotLayout& l = p.layout;
  if (l.width() < 1 || l.bottom <= l.top) return true;  // nothing to draw into
  const QSize size = SupersampledSize(l);
  // The product is formed in 64 bits before anything is allocated. For example, right 1600 and
  // bottom 1000 give 6420 x 4020, about 25.8 million pixels, which is under the limit.
  if (size.width() <= 0 || size.height() <= 0 ||
      (long long)size.width() * size.height() > kMaxSupersampledPixels)
    return false;
  QImage super;
  try {
    // Both a thrown bad_alloc and a null image return false before `picture` is touched.
    super = QImage(size, QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (super.isNull()) return false;

  const bool invert = p.style.invert;
  const QColor background = invert ? QColor(255, 255, 255) : QColor(0, 0, 0);
  const int passes = perCurve ? PlotCurveCount(p) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    super.fill(background);
    {
      // The painter is scoped so that it ends before the image is read.
      QPainter g(&super);
      DrawPlotCurves(p, g, CurveSpace::Supersampled, perCurve ? pass : -1);
    }
    std::vector<uint8_t> mask;
    // The mask is made only for spectrum plots drawn tops-only; an empty mask is passed on as
    // null.
    if (p.topsOnly && p.spectrum) mask = ComputeTopsMask(super, l, invert);
    AverageOntoPicture(super, mask.empty() ? nullptr : &mask, picture, l, invert, perCurve);
  }
  return true;
}

}  // namespace tsaa
