#pragma once
// The desktop's file picker (Qt's file dialog, the native one where the desktop offers it).
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace orvane {

// Opens the picker for one existing file of the type group (label, extensions without dots) and
// waits for it without a nested event loop: the chosen path, none when cancelled.
QCoro::Task<std::optional<QString>> pickFileInDialog(QWidget* parent, QString filterLabel, QStringList extensions);

}  // namespace orvane
