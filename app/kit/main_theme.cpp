#include "main_theme.h"

namespace orvane {
namespace {
Theme& storage() {
  static Theme theme = orvaneTheme(Brightness::light);
  return theme;
}
}  // namespace

Theme orvaneTheme(Brightness brightness) {
  Theme t;
  t.brightness = brightness;
  t.brand = QColor("#ED1C2F");
  t.onBrand = QColor("#FFFFFF");
  if (brightness == Brightness::light) {
    t.surface = QColor("#FFFFFF");
    t.onSurface = QColor("#20242C");
    t.muted = QColor("#646D7C");
    t.outline = QColor("#E4E6EB");
    t.background = QColor("#F5F6F8");
    t.fieldFill = QColor("#FAFBFC");
    t.selectedChip = QColor("#FFEDEF");
    t.containers = {QColor("#FFFFFF"), QColor("#F1F3F6"), QColor("#ECEFF3"), QColor("#E7EBF0"), QColor("#E1E6EC")};
    // Tones 90 / 10 of the seed's secondary palette and the standard error tone 40.
    t.secondaryContainer = QColor("#FFDAD7");
    t.onSecondaryContainer = QColor("#3B0908");
    t.error = QColor("#BA1A1A");
  } else {
    t.surface = QColor("#1C2028");
    t.onSurface = QColor("#F3F4F6");
    t.muted = QColor("#A9B0BD");
    t.outline = QColor("#353B46");
    t.background = QColor("#12151B");
    t.fieldFill = QColor("#242933");
    t.selectedChip = QColor("#3D242C");
    t.containers = {QColor("#1C2028"), QColor("#242933"), QColor("#292F39"), QColor("#303744"), QColor("#373F4C")};
    t.secondaryContainer = QColor("#5D3F3C");
    t.onSecondaryContainer = QColor("#FFDAD7");
    t.error = QColor("#FFB4AB");
  }
  return t;
}

QPalette Theme::palette() const {
  QPalette p;
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, onSurface);
  p.setColor(QPalette::Base, fieldFill);
  p.setColor(QPalette::AlternateBase, containers[1]);
  p.setColor(QPalette::Text, onSurface);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Button, surface);
  p.setColor(QPalette::ButtonText, onSurface);
  p.setColor(QPalette::Highlight, brand);
  p.setColor(QPalette::HighlightedText, onBrand);
  p.setColor(QPalette::ToolTipBase, surface);
  p.setColor(QPalette::ToolTipText, onSurface);
  p.setColor(QPalette::Link, brand);
  p.setColor(QPalette::Mid, outline);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

QString Theme::styleSheet() const {
  auto c = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
  QColor brandDisabled = brand;
  brandDisabled.setAlphaF(0.45);
  return QStringLiteral(R"(
* { font-family: "Manrope"; }
QWidget#workspaceRoot, QScrollArea#screenScroll, QWidget#screenScrollBody { background: %1; }
QFrame[card="true"] { background: %2; border: 1px solid %3; border-radius: 16px; }
QFrame[card="true"] QLabel { background: transparent; border: none; }
QFrame#header { background: %2; border: none; border-bottom: 1px solid %3; }
QFrame#loginAsBanner { background: %4; }
QFrame#loginAsBanner QLabel { color: %5; }
QLabel[muted="true"] { color: %6; }
QLabel[error="true"] { color: %7; }
QLabel[headline="true"] { font-size: 24px; font-weight: 800; }
QLabel[titleLarge="true"] { font-size: 22px; font-weight: 700; }
QLabel[titleMedium="true"] { font-size: 16px; font-weight: 700; }
QLabel[small="true"] { font-size: 12px; }
QLineEdit { background: %8; color: %9; border: 1px solid %3; border-radius: 12px; padding: 10px 12px; font-size: 15px; selection-background-color: %10; }
QLineEdit:focus { border: 1.5px solid %10; }
QLineEdit:disabled { color: %6; }
QPushButton { font-size: 14px; font-weight: 700; border-radius: 12px; padding: 10px 18px; }
QPushButton[kind="filled"] { background: %10; color: %11; border: none; }
QPushButton[kind="filled"]:disabled { background: %12; }
QPushButton[kind="outlined"] { background: transparent; color: %10; border: 1px solid %3; }
QPushButton[kind="text"] { background: transparent; color: %6; border: none; border-radius: 8px; padding: 6px 10px; }
QPushButton[kind="text"]:hover, QPushButton[kind="outlined"]:hover { background: %13; }
QPushButton[kind="text"]:disabled { color: %3; }
QToolButton#userMenuButton { background: transparent; border: none; border-radius: 12px; padding: 4px 8px; }
QToolButton#userMenuButton:hover { background: %13; }
QToolButton#userMenuButton::menu-indicator { image: none; }
QTabBar { background: %2; }
QTabBar::tab { background: transparent; color: %6; font-size: 13px; font-weight: 500; padding: 12px 4px 10px 4px; margin: 0 12px; border: none; border-bottom: 3px solid transparent; }
QTabBar::tab:selected { color: %9; font-weight: 800; border-bottom: 3px solid %10; }
QFrame#tabBarBand { background: %2; border: none; border-bottom: 1px solid %3; }
QMenu { background: %2; color: %9; border: 1px solid %3; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px 8px 10px; border-radius: 8px; font-weight: 700; }
QMenu::item:selected { background: %13; }
QDialog { background: %2; border-radius: 24px; }
QProgressBar { background: %13; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: %10; border-radius: 3px; }
QToolTip { background: %2; color: %9; border: 1px solid %3; }
QScrollArea { border: none; }
)")
      .arg(c(background), c(surface), c(outline), c(secondaryContainer), c(onSecondaryContainer), c(muted),
           c(error), c(fieldFill), c(onSurface), c(brand), c(onBrand))
      .arg(c(brandDisabled), c(containers[2]));
}

const Theme& activeTheme() { return storage(); }
void setActiveTheme(const Theme& theme) { storage() = theme; }

}  // namespace orvane
