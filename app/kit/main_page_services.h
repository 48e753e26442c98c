#pragma once
// What pages may ask of the desktop and of the layers above them. The shell fills it from the
// platform and hands it down; a page passes it on to the pages it opens.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "api.h"
#include "main_platform.h"

class QWidget;

namespace orvane {

// Opens the notification composer for a target, with `from` (the pressed button) as its parent.
// The composer lives in a layer above the kit; the shell hands it in.
using ComposerOpener = std::function<void(QWidget* from, Api& api, const QString& targetType, const QString& targetId,
                                          const QString& targetName)>;

struct PageServices {
  std::shared_ptr<FilePicker> files;
  std::shared_ptr<Desktop> desktop;
  ComposerOpener openComposer;

  // The desktop's file picker; fails when there is none.
  QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString filterLabel, QStringList extensions) const {
    if (!files) throw std::runtime_error("No file picker");
    return files->pickFile(parent, std::move(filterLabel), std::move(extensions));
  }
  // Puts text on the clipboard; false when it could not.
  bool copyText(const QString& text) const { return desktop && desktop->copyText(text); }
};

}  // namespace orvane
