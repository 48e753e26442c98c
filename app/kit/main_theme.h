#pragma once
// The light and dark design of the application.
#include <QColor>
#include <QPalette>
#include <QString>
#include <array>

namespace orvane {

enum class Brightness { light, dark };

struct Theme {
  Brightness brightness = Brightness::light;
  QColor brand, onBrand, surface, onSurface, muted, outline, background, fieldFill, selectedChip;
  std::array<QColor, 5> containers;  // lowest to highest
  QColor secondaryContainer, onSecondaryContainer, error;

  QPalette palette() const;
  // Shapes and colours of the widgets: cards, buttons, fields, tabs, menus, dialogs.
  QString styleSheet() const;
  bool dark() const { return brightness == Brightness::dark; }
};

Theme orvaneTheme(Brightness brightness);

// The theme in use; set by the root view before any screen is built.
const Theme& activeTheme();
void setActiveTheme(const Theme& theme);

// Text styles; "Manrope" is the family of every text.
inline constexpr const char* fontFamily = "Manrope";

}  // namespace orvane
