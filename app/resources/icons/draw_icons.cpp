// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's own pictures: the window icon, the seven run-button
// icons and the start-up picture. Not part of the build; run it once after a
// change and commit the PNG files it writes:
//   g++ -std=c++20 -fPIC draw_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons app/resources/icons

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Renders the program's pictures with Qt's painter, without a window, and saves them as PNG files.
// Each picture is a drawing function on a 32-unit square. Canvas scales that square to the
// requested pixel size, so one function yields every icon size. main writes each run-button
// drawing at 32 px, the app icon at six sizes, then the splash, which paints AppIcon again through
// Canvas at 96 px. These colours are shared by all drawings.
const QColor kTeal(0x1F, 0x5E, 0x5A);
const QColor kTealLight(0x3E, 0x9C, 0x8F);
const QColor kGreen(0x6B, 0xD0, 0x6B);
const QColor kInk(0x23, 0x2B, 0x30);
const QColor kPaper(0xFB, 0xFB, 0xF4);
const QColor kAmber(0xF2, 0xA5, 0x2B);
const QColor kRed(0xD2, 0x3C, 0x2F);

// A sine wave across `box`, `cycles` periods.
QPainterPath Wave(const QRectF& box, double cycles) {
  QPainterPath path;
  // 96 segments, 97 points: with a 24-unit box each straight segment spans 0.25 units, fine enough
  // to look smooth even at 256 px.
  const int n = 96;
  for (int i = 0; i <= n; ++i) {
    const double t = double(i) / n;
    // The sine is subtracted because screen y grows downward, so the wave rises first. The
    // amplitude of half the height keeps it inside the box: (4, 6, 24, 12) spans y 6 to 18 around
    // 12.
    const QPointF p(box.left() + t * box.width(), box.center().y() - 0.5 * box.height() * std::sin(2 * M_PI * cycles * t));
    if (i == 0) path.moveTo(p);
    else path.lineTo(p);
  }
  return path;
}

// Everything is drawn on a 32 x 32 grid and scaled.
QImage Canvas(int size, const std::function<void(QPainter&)>& draw) {
  // A transparent premultiplied-alpha image, so the anti-aliased edges blend over any background
  // the icon is shown on.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale is uniform, so pen widths scale too: a 1.2 pen is 0.6 px at size 16 and 9.6 px at
  // size 256.
  p.scale(size / 32.0, size / 32.0);
  draw(p);
  return image;
}

void AppIcon(QPainter& p) {
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, kTealLight);
  g.setColorAt(1, kTeal);
  p.setPen(QPen(kTeal.darker(140), 0.8));
  p.setBrush(g);
  // Inset by 1.5 with a side of 29, so the 0.8 outline stays inside the 32-unit square.
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
  // Spectrum bars behind the wave.
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  const double heights[] = {6, 10, 15, 11, 18, 9, 13, 7};
  // Bars stand on y 27 at a 2.85 pitch; the eighth starts at 24.95 and ends at 26.95, inside the
  // rounded frame.
  for (int i = 0; i < 8; ++i) p.drawRect(QRectF(5 + i * 2.85, 27 - heights[i], 2.0, heights[i]));
  // No brush, or the open wave path would be filled as a closed shape.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(Wave(QRectF(4, 6, 24, 12), 1.5));
}

// `s` scales the shape, which spans 9 by 16 units unscaled; at (2, 4) with s 0.8 it covers 7.2 by
// 12.8 and ends at y 16.8.
void Speaker(QPainter& p, double x, double y, double s) {
  QPainterPath body;
  body.moveTo(x, y + 4 * s);
  body.lineTo(x + 4 * s, y + 4 * s);
  body.lineTo(x + 9 * s, y);
  body.lineTo(x + 9 * s, y + 16 * s);
  body.lineTo(x + 4 * s, y + 12 * s);
  body.lineTo(x, y + 12 * s);
  body.closeSubpath();
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kTealLight);
  p.drawPath(body);
}

void Microphone(QPainter& p, double x, double y) {
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kTealLight);
  p.drawRoundedRect(QRectF(x, y, 8, 13), 4, 4);
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree: start at 9 o'clock, sweep 180 degrees anticlockwise
  // through the bottom, forming the cradle under the capsule.
  p.drawArc(QRectF(x - 3, y + 4, 14, 13), 180 * 16, 180 * 16);
  p.drawLine(QPointF(x + 4, y + 17), QPointF(x + 4, y + 21));
  p.drawLine(QPointF(x, y + 21), QPointF(x + 8, y + 21));
}

void SoundWaves(QPainter& p, double x, double y) {
  p.setPen(QPen(kAmber, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Both arcs share the centre (x, y), with radii 4 and 8, spanning 50 degrees either side of the
  // rightward direction.
  p.drawArc(QRectF(x - 4, y - 4, 8, 8), -50 * 16, 100 * 16);
  p.drawArc(QRectF(x - 8, y - 8, 16, 16), -50 * 16, 100 * 16);
}

void Loopback(QPainter& p) {
  Speaker(p, 2, 4, 0.8);
  Microphone(p, 21, 3);
  // The loop: out of the speaker, round and into the microphone.
  p.setPen(QPen(kAmber, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath loop;
  // Starts just under the speaker, whose bottom is at y 16.8, and ends at x 25, the centre of the
  // microphone's base line.
  loop.moveTo(6, 20);
  loop.cubicTo(6, 31, 25, 31, 25, 26);
  p.drawPath(loop);
  p.setBrush(kAmber);
  p.setPen(Qt::NoPen);
  QPolygonF head;
  // Drawn after the microphone, so the upward-pointing head lies over its stand, which runs from y
  // 20 to 24.
  head << QPointF(21.5, 25.5) << QPointF(28.5, 25.5) << QPointF(25, 21.5);
  p.drawPolygon(head);
}

void PlaybackOnly(QPainter& p) {
  Speaker(p, 4, 7, 1.1);
  SoundWaves(p, 17, 16);
  p.setPen(QPen(kAmber, 1.8, Qt::SolidLine, Qt::RoundCap));
  // A third ring on the same centre (17, 16), radius 12.
  p.drawArc(QRectF(5, 4, 24, 24), -50 * 16, 100 * 16);
}

void RecordingOnly(QPainter& p) {
  Microphone(p, 12, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QRectF(2, 2, 8, 8));
}

void Document(QPainter& p) {
  QPainterPath page;
  page.moveTo(6, 2);
  page.lineTo(20, 2);
  page.lineTo(26, 8);
  page.lineTo(26, 30);
  page.lineTo(6, 30);
  page.closeSubpath();
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kPaper);
  p.drawPath(page);
  // The folded corner cut off by the page outline.
  p.drawPolyline(QPolygonF() << QPointF(20, 2) << QPointF(20, 8) << QPointF(26, 8));
}

void GenerateWav(QPainter& p) {
  Document(p);
  p.setPen(QPen(kTeal, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Wave(QRectF(8, 11, 16, 8), 2));
  // A plus: something new is written.
  p.setPen(QPen(kAmber, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(22, 22), QPointF(22, 30));
  p.drawLine(QPointF(18, 26), QPointF(26, 26));
}

void AnalyzeWav(QPainter& p) {
  Document(p);
  p.setPen(QPen(kTeal, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Wave(QRectF(8, 8, 16, 8), 2));
  // A magnifier over the wave.
  p.setPen(QPen(kInk, 2.0, Qt::SolidLine, Qt::RoundCap));
  // Half-transparent so the wave stays visible through the lens.
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawEllipse(QRectF(13, 15, 10, 10));
  p.setPen(QPen(kAmber, 3.0, Qt::SolidLine, Qt::RoundCap));
  // The handle starts 4.95 units from the lens centre (18, 20), on its rim of radius 5.
  p.drawLine(QPointF(21.5, 23.5), QPointF(28, 30));
}

void LoadResults(QPainter& p) {
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kAmber.lighter(120));
  QPainterPath back;
  back.moveTo(2, 8);
  back.lineTo(11, 8);
  back.lineTo(13, 11);
  back.lineTo(28, 11);
  back.lineTo(28, 27);
  back.lineTo(2, 27);
  back.closeSubpath();
  p.drawPath(back);
  // A result sheet sticking out of the folder.
  p.setBrush(kPaper);
  // The sheet spans y 4 to 18; the front flap drawn next starts at y 15 and hides its lower part,
  // while the three lines at y 7.5, 10.5 and 13.5 stay visible.
  p.drawRect(QRectF(8, 4, 16, 14));
  p.setPen(QPen(kTeal, 1.4));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(10, 7.5 + i * 3), QPointF(22, 7.5 + i * 3));
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kAmber);
  QPainterPath front;
  front.moveTo(2, 27);
  front.lineTo(6, 15);
  front.lineTo(31, 15);
  front.lineTo(28, 27);
  front.closeSubpath();
  p.drawPath(front);
}

void Spectrum(QPainter& p) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kInk);
  p.drawRect(QRectF(2, 3, 28, 26));
  p.setPen(Qt::NoPen);
  const double heights[] = {8, 14, 20, 12, 22, 16, 9, 13, 6};
  for (int i = 0; i < 9; ++i) {
    // The fifth bar, the tallest at 22, is picked out in amber.
    p.setBrush(i == 4 ? kAmber : kGreen);
    p.drawRect(QRectF(4 + i * 2.9, 27 - heights[i], 2.1, heights[i]));
  }
}

QImage Splash() {
  // No alpha channel: the gradient covers every pixel.
  QImage image(510, 182, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient g(0, 0, 0, 182);
  g.setColorAt(0, QColor(0xE6, 0xEF, 0xE2));
  g.setColorAt(1, QColor(0xBF, 0xD2, 0xC4));
  p.fillRect(image.rect(), g);
  p.setPen(QPen(kTeal, 2));
  p.setBrush(Qt::NoBrush);
  // With the 2-unit pen this frame lies inside the 510 by 182 image.
  p.drawRect(QRectF(1, 1, 508, 180));
  // A faint spectrum along the bottom.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3E, 0x9C, 0x8F, 60));
  for (int i = 0; i < 60; ++i) {
    // The product of sine and cosine is at most 1 in size, so heights range from 10 to 40. The 60
    // bars at an 8.3 pitch end at x 501.7, inside the frame.
    const double h = 10 + 30 * std::fabs(std::sin(i * 0.37) * std::cos(i * 0.11));
    p.drawRect(QRectF(6 + i * 8.3, 150 - h, 6, h));
  }
  const QImage icon = Canvas(96, AppIcon);
  // The 96 px icon ends at x 120, leaving a gap before the text column at 140.
  p.drawImage(24, 28, icon);
  QFont title(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
  p.setFont(title);
  p.setPen(kTeal.darker(130));
  p.drawText(QRectF(140, 36, 350, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessaro"));
  QFont sub(QStringLiteral("DejaVu Sans"), 15);
  p.setFont(sub);
  p.setPen(kInk);
  p.drawText(QRectF(140, 72, 350, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Audio Analyzer 6.0.4"));
  p.setPen(QPen(kAmber, 2));
  p.drawLine(QPointF(140, 108), QPointF(480, 108));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  struct Item {
    const char* name;
    void (*draw)(QPainter&);
  };
  const Item items[] = {{"run_loopback", Loopback},     {"run_playback", PlaybackOnly}, {"run_recording", RecordingOnly},
                        {"generate_wav", GenerateWav},  {"analyze_wav", AnalyzeWav},    {"load_results", LoadResults},
                        {"wav_spectrum", Spectrum}};
  bool ok = true;
  // The flags are combined with &= rather than stopping at the first failure, so every file is
  // still attempted; any failed save makes the exit code 1.
  for (const Item& item : items) ok &= Canvas(32, item.draw).save(dir + '/' + item.name + ".png");
  for (int size : {16, 32, 48, 64, 128, 256})
    ok &= Canvas(size, AppIcon).save(dir + QStringLiteral("/tsaa_%1.png").arg(size));
  ok &= Splash().save(dir + QStringLiteral("/splash.png"));
  return ok ? 0 : 1;
}
