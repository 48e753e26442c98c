#pragma once
// The light and dark design of the application.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <array>

namespace orvane {

enum class Brightness { light, dark };

// A colour of the theme named by its purpose: what is drawn with it looks the colour up when it
// is painted, so it follows a change of theme.
enum class ThemeColour { brand, onBrand, onSurface, muted };

struct Theme {
  Brightness brightness = Brightness::light;
  // brand fills (filled buttons, badges, the tab indicator) under onBrand text; brandText is the
  // brand where text or a ring is drawn in it on the surfaces of the theme.
  // outline parts what needs no seeing (cards, dividers); border draws what must be seen to be
  // used (the edges of fields, drop-downs and outlined buttons) at 3:1 against every ground.
  QColor brand, onBrand, brandText, surface, onSurface, muted, outline, border, background, fieldFill, selectedChip;
  std::array<QColor, 5> containers;  // lowest to highest
  QColor secondaryContainer, onSecondaryContainer, error;
  // The parts of a release's progress bar; each stands out from the card at 3:1.
  QColor progressDone, progressInProgress, progressRemaining;

  QColor colour(ThemeColour role) const;
  QPalette palette() const;
  // Shapes and colours of the widgets: cards, buttons, fields, tabs, menus, dialogs.
  QString styleSheet() const;
  bool dark() const { return brightness == Brightness::dark; }
};

Theme orvaneTheme(Brightness brightness);

// The theme in use; set by the root view before any screen is built.
const Theme& activeTheme();
void setActiveTheme(const Theme& theme);

// Announces that a theme was applied in full. Widgets that keep a colour of their own (a palette
// set on them) take it again; everything else repaints from the palette and style sheet.
class ThemeNotifier : public QObject {
  Q_OBJECT
 signals:
  void changed();
};
ThemeNotifier& themeNotifier();

// Text styles; "Manrope" is the family of every text.
inline constexpr const char* fontFamily = "Manrope";

}  // namespace orvane
