/*
 * Builds the colours for a brightness and hands them to Qt in two forms, a palette and a style
 * sheet. One theme is held for the whole process: setActiveTheme() overwrites it, and painting
 * code such as Spinner reads it through activeTheme() at each paint. setActiveTheme() neither
 * applies the palette or the sheet nor emits changed(), so these are separate steps for the code
 * that switches themes. changed() belongs last, since its listeners take their colours again when
 * they hear it.
 */
#include "main_theme.h"

#include <utility>

#include "main_accessibility.h"

namespace orvane {
namespace {
// Built on first use, so it is ready even for a call made during static initialisation, and light
// until setActiveTheme() replaces it.
Theme& storage() {
  static Theme theme = orvaneTheme(Brightness::light);
  return theme;
}
}  // namespace

// Gives a value to each colour of Theme, in both branches or outside them. A new field needs the
// same: a QColor left unset is invalid and would be written into the style sheet as black.
Theme orvaneTheme(Brightness brightness) {
  Theme t;
  t.brightness = brightness;
  // The seed #ED1C2F darkened until white text on it, and it as text on the light surfaces, reach
  // 4.5:1; on the dark surfaces its text and rings take a lighter tone of the same hue.
  t.brand = QColor("#D71123");
  // The same in both themes, because the brand fill beneath it does not change either.
  t.onBrand = QColor("#FFFFFF");
  if (brightness == Brightness::light) {
    // Copies brand, so it has to come after the assignment above.
    t.brandText = t.brand;
    t.surface = QColor("#FFFFFF");
    t.onSurface = QColor("#20242C");
    t.muted = QColor("#646D7C");
    t.outline = QColor("#E4E6EB");
    t.border = QColor("#7D8696");
    t.background = QColor("#F5F6F8");
    t.fieldFill = QColor("#FAFBFC");
    t.selectedChip = QColor("#FFEDEF");
    // The first container equals the surface and each step moves away from it: darker here,
    // lighter in the dark theme. palette() and styleSheet() pick steps 1 and 2 by index, so the
    // order matters.
    t.containers = {QColor("#FFFFFF"), QColor("#F1F3F6"), QColor("#ECEFF3"), QColor("#E7EBF0"), QColor("#E1E6EC")};
    // Tones 90 / 10 of the seed's secondary palette and the standard error tone 40.
    t.secondaryContainer = QColor("#FFDAD7");
    t.onSecondaryContainer = QColor("#3B0908");
    t.error = QColor("#BA1A1A");
  } else {
    // The brand itself reaches only about 3:1 on the dark surface, too little for text.
    t.brandText = QColor("#F36874");
    t.surface = QColor("#1C2028");
    t.onSurface = QColor("#F3F4F6");
    t.muted = QColor("#A9B0BD");
    t.outline = QColor("#353B46");
    t.border = QColor("#737B8E");
    t.background = QColor("#12151B");
    t.fieldFill = QColor("#242933");
    t.selectedChip = QColor("#3D242C");
    t.containers = {QColor("#1C2028"), QColor("#242933"), QColor("#292F39"), QColor("#303744"), QColor("#373F4C")};
    // The light theme's pair turned round: its container colour is the text colour here.
    t.secondaryContainer = QColor("#5D3F3C");
    t.onSecondaryContainer = QColor("#FFDAD7");
    // A pale red, so text laid on it must be dark. styleSheet() picks that text colour by
    // brightness, not from this value; change the two together.
    t.error = QColor("#FFB4AB");
  }
  // Shared by both themes, so these two must stand out from the white card as well as from the
  // dark one. The third part copies border and therefore has to follow the branches.
  t.progressDone = QColor("#24834B");
  t.progressInProgress = QColor("#2878C8");
  // Lighter greys (#E2E5EB, #454B60) all but vanish against the card.
  t.progressRemaining = t.border;
  return t;
}

// Colours what the style sheet leaves alone; where both name a colour for a widget, the sheet
// wins. setColor() without a group writes the active, inactive and disabled groups alike.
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
  // A selection is a brand fill like a filled button, so its text takes onBrand.
  p.setColor(QPalette::Highlight, brand);
  p.setColor(QPalette::HighlightedText, onBrand);
  p.setColor(QPalette::ToolTipBase, surface);
  p.setColor(QPalette::ToolTipText, onSurface);
  // Links are text on a surface, hence the text tone and not the fill.
  p.setColor(QPalette::Link, brandText);
  p.setColor(QPalette::Mid, outline);
  // Must come after the calls above, which also write the disabled group and would undo the muted
  // text.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

// The switch has no default, so a compiler that checks enum switches can point out a role added
// without a case. The return after it serves values outside the enum.
QColor Theme::colour(ThemeColour role) const {
  switch (role) {
    case ThemeColour::brand:
      return brand;
    case ThemeColour::onBrand:
      return onBrand;
    case ThemeColour::onSurface:
      return onSurface;
    case ThemeColour::muted:
      return muted;
  }
  return onSurface;
}

// Focus rings: 2 px in the brand's text tone, or in the text colour where the control is brand
// already; never in the error colour, so a focused field does not read as a wrong one.
// Controls without a border of their own keep a transparent one of the same width and 2 px less
// padding, so nothing moves when the ring appears; the style's own dotted focus frame is left out.
QString Theme::styleSheet() const {
  // A disabled fill is the same colour at 45 % opacity, letting the ground show through: alpha
  // 0.45 becomes 73 in hex, so the brand is written as #73d71123.
  QColor brandDisabled = brand;
  brandDisabled.setAlphaF(0.45);
  // The text on the error colour: tone 100 on tone 40 (light), tone 20 on tone 80 (dark).
  const QColor onError = brightness == Brightness::light ? QColor("#FFFFFF") : QColor("#690005");
  QColor errorDisabled = error;
  errorDisabled.setAlphaF(0.45);
  // Each name in braces in the sheet below needs an entry here; one without an entry stays in the
  // text and breaks the rule that uses it. brandHover is derived on the spot: darker(110) divides
  // the brightness by 1.1, taking the brand's from 215 to about 195.
  const std::pair<const char*, QColor> tokens[] = {
      {"{background}", background},
      {"{surface}", surface},
      {"{outline}", outline},
      {"{border}", border},
      {"{secondaryContainer}", secondaryContainer},
      {"{onSecondaryContainer}", onSecondaryContainer},
      {"{muted}", muted},
      {"{errorDisabled}", errorDisabled},
      {"{onError}", onError},
      {"{error}", error},
      {"{fieldFill}", fieldFill},
      {"{onSurface}", onSurface},
      {"{brandDisabled}", brandDisabled},
      {"{brandHover}", brand.darker(110)},
      {"{brandText}", brandText},
      {"{brand}", brand},
      {"{onBrand}", onBrand},
      {"{selectedChip}", selectedChip},
      {"{lowContainer}", containers[1]},
      {"{container}", containers[2]},
  };
  // Border plus padding stays constant where a ring thickens the border. An outlined button has 1
  // + 9 px above its label and 2 + 8 px when focused; a chip has 1 + 6 and 2 + 5. A focused tab
  // trades margin as well: 12 + 4 px at its side become 6 + 2 + 8. Change such numbers in pairs.
  // The selectors in square brackets match dynamic properties, such as those set by makeButton()
  // and makeLabel(), and are case-sensitive; a property changed on a widget already styled needs
  // restyle().
  QString sheet = QStringLiteral(R"(
* { font-family: "Manrope"; }
QWidget#workspaceRoot, QScrollArea#screenScroll, QWidget#screenScrollBody { background: {background}; }
QFrame[card="true"] { background: {surface}; border: 1px solid {outline}; border-radius: 16px; }
QFrame[card="true"] QLabel { background: transparent; border: none; }
QFrame[clickable="true"]:hover { border: 1px solid {muted}; }
QFrame[clickable="true"]:focus { border: 2px solid {brandText}; }
QFrame#summaryHeader { background: transparent; border: 2px solid transparent; border-radius: 16px; }
QFrame#summaryHeader:focus { border: 2px solid {brandText}; }
QFrame#header { background: {surface}; border: none; border-bottom: 1px solid {outline}; }
QFrame#loginAsBanner { background: {secondaryContainer}; }
QFrame#loginAsBanner QLabel, QFrame#loginAsBanner QPushButton[kind="text"] { color: {onSecondaryContainer}; }
QLabel[muted="true"] { color: {muted}; }
QLabel[error="true"] { color: {error}; }
QLabel[headline="true"] { font-size: 24px; font-weight: 800; }
QLabel[titleLarge="true"] { font-size: 22px; font-weight: 700; }
QLabel[titleMedium="true"] { font-size: 16px; font-weight: 700; }
QLabel[small="true"] { font-size: 12px; }
QLabel#activityStatus { border-radius: 6px; padding: 3px 8px; font-size: 12px; font-weight: 700; }
QLabel#activityStatus[done="true"] { background: #E9F5EF; color: #226744; }
QLabel#activityStatus[done="false"] { background: {lowContainer}; color: {muted}; }
QLineEdit { background: {fieldFill}; color: {onSurface}; border: 1px solid {border}; border-radius: 12px; padding: 10px 12px; font-size: 15px; selection-background-color: {brand}; }
QLineEdit:focus { border: 1.5px solid {brandText}; }
QLineEdit:disabled { color: {muted}; }
QPlainTextEdit { background: {fieldFill}; color: {onSurface}; border: 1px solid {border}; border-radius: 12px; padding: 6px 8px; font-size: 15px; selection-background-color: {brand}; }
QPlainTextEdit:focus { border: 1.5px solid {brandText}; }
QComboBox { background: {fieldFill}; color: {onSurface}; border: 1px solid {border}; border-radius: 12px; padding: 9px 12px; font-size: 15px; }
QComboBox:focus { border: 1.5px solid {brandText}; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; }
QPlainTextEdit:disabled, QComboBox:disabled { color: {muted}; }
QPushButton { font-size: 14px; font-weight: 700; border-radius: 12px; padding: 8px 16px; border: 2px solid transparent; outline: none; }
QPushButton[kind="filled"] { background: {brand}; color: {onBrand}; }
QPushButton[kind="filled"]:disabled { background: {brandDisabled}; }
QPushButton[kind="filled"]:focus { border: 2px solid {onSurface}; }
QPushButton[kind="outlined"] { background: transparent; color: {brandText}; border: 1px solid {border}; padding: 9px 17px; }
QPushButton[kind="text"] { background: transparent; color: {muted}; border-radius: 8px; padding: 4px 8px; }
QPushButton[kind="filled"][danger="true"] { background: {error}; color: {onError}; }
QPushButton[kind="filled"][danger="true"]:disabled { background: {errorDisabled}; }
QPushButton[kind="outlined"][danger="true"], QPushButton[kind="text"][danger="true"] { color: {error}; }
QPushButton[kind="text"]:hover, QPushButton[kind="outlined"]:hover { background: {container}; }
QPushButton[kind="text"]:disabled { color: {outline}; }
QPushButton[kind="text"]:focus { border: 2px solid {brandText}; }
QPushButton[kind="outlined"]:focus { border: 2px solid {brandText}; padding: 8px 16px; }
QPushButton[chip="true"] { background: transparent; color: {onSurface}; border: 1px solid {border}; border-radius: 8px; padding: 6px 12px; font-size: 13px; font-weight: 600; }
QPushButton[chip="true"]:hover { background: transparent; }
QPushButton[chip="true"]:checked { background: {selectedChip}; border: 1px solid {brand}; color: {onSurface}; }
QPushButton[chip="true"]:focus { border: 2px solid {brandText}; padding: 5px 11px; }
QPushButton[chip="true"]:checked:focus { border: 2px solid {onSurface}; }
QToolButton[iconButton="plain"] { background: transparent; border: 2px solid transparent; border-radius: 20px; outline: none; }
QToolButton[iconButton="plain"]:hover { background: {container}; }
QToolButton[iconButton="plain"]:focus { border: 2px solid {brandText}; }
QToolButton[iconButton="filled"] { background: {brand}; border: 2px solid transparent; border-radius: 20px; outline: none; }
QToolButton[iconButton="filled"]:hover { background: {brandHover}; }
QToolButton[iconButton="filled"]:disabled { background: {brandDisabled}; }
QToolButton[iconButton="filled"]:focus { border: 2px solid {onSurface}; }
QToolButton#userMenuButton { background: transparent; border: 2px solid transparent; border-radius: 12px; padding: 2px 6px; outline: none; }
QToolButton#userMenuButton:hover { background: {container}; }
QToolButton#userMenuButton:focus { border: 2px solid {brandText}; }
QToolButton#userMenuButton::menu-indicator { image: none; }
QTabBar { background: {surface}; outline: none; }
QTabBar::tab { background: transparent; color: {muted}; font-size: 13px; font-weight: 500; padding: 12px 4px 10px 4px; margin: 0 12px; border: none; border-bottom: 3px solid transparent; }
QTabBar::tab:selected { color: {onSurface}; font-weight: 800; border-bottom: 3px solid {brand}; }
QTabBar::tab:selected:focus { margin: 0 6px; padding: 10px 8px 10px 8px; border: 2px solid {brandText}; border-bottom: 3px solid {brand}; border-radius: 8px; }
QFrame#tabBarBand { background: {surface}; border: none; border-bottom: 1px solid {outline}; }
QMenu { background: {surface}; color: {onSurface}; border: 1px solid {outline}; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px 8px 10px; border-radius: 8px; font-weight: 700; }
QMenu::item:selected { background: {container}; }
QDialog { background: {surface}; border-radius: 24px; }
QProgressBar { background: {container}; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: {brand}; border-radius: 3px; }
QToolTip { background: {surface}; color: {onSurface}; border: 1px solid {outline}; }
QScrollArea { border: none; }
QScrollArea[listScroll="true"], QScrollArea[listScroll="true"] QScrollArea { background: transparent; }
)");
  // The braces are part of each token, so {brand} cannot match inside {brandText} and the order of
  // the table is free. HexArgb keeps the alpha, which the plain #RRGGBB form would drop from the
  // disabled fills.
  for (const auto& [token, colour] : tokens) sheet.replace(QLatin1String(token), colour.name(QColor::HexArgb));
  return sheet;
}

// The reference stays valid across a switch and then shows the new colours, because the theme is
// overwritten in place. Copy a colour to keep the old one.
const Theme& activeTheme() { return storage(); }
void setActiveTheme(const Theme& theme) {
  storage() = theme;
  // Set before any screen is built, so every widget is read through the application's interfaces.
  installAccessibility();
}

// Created by the first call and owned by the thread that makes it.
ThemeNotifier& themeNotifier() {
  static ThemeNotifier* notifier = new ThemeNotifier;  // outlives every widget that listens
  return *notifier;
}

}  // namespace orvane
