#pragma once
// The desktop's file picker (Qt's file dialog, the native one where the desktop offers it).
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform_native.h"

class QWidget;

namespace orvane {

class DialogFilePicker final : public FilePicker {
 public:
  QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString filterLabel, QStringList extensions) override;
};

}  // namespace orvane
