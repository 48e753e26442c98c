#pragma once
// The one notice overlay: a short sentence at the bottom of the window that goes by itself.
#include <QString>
#include <chrono>

class QWidget;

namespace orvane {

inline constexpr std::chrono::milliseconds noticeDuration{std::chrono::seconds(4)};

// Shows text at the bottom of from's window for duration; a newer notice takes the place of the
// one shown. From a dialog, the window is the main window under it, so the notice outlives the
// dialog and never covers its buttons; a dialog still open over the window is kept clear of where
// there is room. The overlay is the window's child named "transientNotice".
void showTransientNotice(QWidget* from, const QString& text, std::chrono::milliseconds duration = noticeDuration);

}  // namespace orvane
