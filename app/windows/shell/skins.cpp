// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/shell/skins.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace tsaa::ui {

namespace {
// Stays -1 until ApplySkin succeeds with a running application.
int g_skin = -1;

QStyle* MakeStyle(const char* preferred) {
  QStyle* style = QStyleFactory::create(QString::fromLatin1(preferred));
  // QStyleFactory::create returns null for a style name it does not know; Fusion is the fallback.
  return style ? style : QStyleFactory::create(QStringLiteral("Fusion"));
}
}  // namespace

QColor TsaaBaseColour() {
  const uint32_t value = 0xB4D7CF;  // 0x00BBGGRR
  // The value is read in 0x00BBGGRR order: the low byte is red, the next byte green and the third
  // byte blue.
  const QColor base(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
  float h = 0, s = 0, l = 0;
  base.getHslF(&h, &s, &l);
  // The clamps keep saturation and lightness within 0..1 after the subtraction.
  return QColor::fromHslF(h, std::clamp(s - 0.1f, 0.0f, 1.0f), std::clamp(l - 0.07f, 0.0f, 1.0f));
}

QPalette TsaaPalette() {
  const QColor window = TsaaBaseColour();
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x18));
  p.setColor(QPalette::Base, QColor(0xFB, 0xFC, 0xF7));
  p.setColor(QPalette::AlternateBase, window.lighter(115));
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Button, window.lighter(112));
  p.setColor(QPalette::ButtonText, QColor(0x10, 0x20, 0x18));
  p.setColor(QPalette::Highlight, window.darker(160));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::Light, window.lighter(140));
  p.setColor(QPalette::Midlight, window.lighter(120));
  p.setColor(QPalette::Mid, window.darker(130));
  p.setColor(QPalette::Dark, window.darker(170));
  p.setColor(QPalette::Shadow, window.darker(300));
  // In a disabled control, all three text roles are drawn as a darker shade of the window colour.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, window.darker(150));
  return p;
}

void ApplySkin(int index) {
  // Any index outside 0..kSkinCount-1, negative ones included, installs skin 0.
  if (index < 0 || index >= kSkinCount) index = 0;
  // Without an application object nothing is installed, and CurrentSkin keeps its previous value.
  if (!qApp) return;
  if (index == 0) {
    QApplication::setStyle(MakeStyle("Fusion"));
    QApplication::setPalette(TsaaPalette());
  } else {
    QStyle* style = MakeStyle("Windows");
    QApplication::setStyle(style);
    // The classic look takes the style's own palette and drops the tinted one.
    QApplication::setPalette(style->standardPalette());
  }
  g_skin = index;
}

int CurrentSkin() { return g_skin; }

}  // namespace tsaa::ui
