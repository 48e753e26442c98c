#pragma once
// What the host program hands to the application module it loads. Both sides are built by the
// same compiler from this header, so a C++ interface is enough.
#include <QStringList>
#include <functional>

class QMainWindow;

namespace orvane {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // The main window, still hidden; the module puts its root view in it.
  virtual QMainWindow* window() = 0;
  // The process's command-line arguments without the program name.
  virtual QStringList arguments() const = 0;
  // App links handed to this instance by later starts.
  virtual void subscribeLinks(std::function<void(const QString&)> receiver) = 0;
};

}  // namespace orvane

// The module's entry point, looked up by name in data/app.so. Returns false when the module
// could not build its view.
extern "C" bool orvane_app_main(orvane::HostServices* host);
