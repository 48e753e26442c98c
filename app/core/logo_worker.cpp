#include "logo_worker.h"

#include <QCoreApplication>
#include <algorithm>

namespace orvane {

QThreadPool& logoWorkers() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setObjectName(QStringLiteral("logoWorkers"));
    made->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    // Decodes still running when the application ends finish while Qt Gui is still there.
    qAddPostRoutine([] { logoWorkers().waitForDone(); });
    return made;
  }();
  return *pool;
}

}  // namespace orvane
