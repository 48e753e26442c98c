#pragma once
// Facilities that differ by operating system or that tests replace: one interface each, the form
// of this operating system chosen in CMake (*_linux.cpp; a *_win.cpp sits beside it on Windows).
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvane {

// The desktop the window sits on: its browser, its clipboard and its colour scheme.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens a URL in the system's default browser, outside the application; false when it could not.
  virtual bool openUrl(const QUrl& url) = 0;
  // Puts text on the clipboard; false when it could not.
  virtual bool copyText(const QString& text) = 0;
  // The colour-scheme preference: true for dark, false for light (also when the desktop states no
  // preference), none when it cannot be read. Safe to call from any thread, and may wait briefly.
  virtual std::optional<bool> prefersDark() = 0;
  // Calls receiver with the colour scheme (true for dark) each time it changes, for as long as
  // context lives.
  virtual void watchColourScheme(QObject* context, std::function<void(bool dark)> receiver) = 0;
};

// The desktop's file picker. It shows a dialog over parent, so only the widget layers make one.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Asks for one existing file of the type group (its label and its extensions, without dots) and
  // waits for the answer without a nested event loop: its path, none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString filterLabel,
                                                       QStringList extensions) = 0;
};

// App links handed to this instance, by the system or by a later start.
class AppLinks {
 public:
  virtual ~AppLinks() = default;
  // Registers the one receiver of the links that arrive from now on.
  virtual void subscribe(std::function<void(const QString& link)> receiver) = 0;
};

// The desktop of this machine.
std::shared_ptr<Desktop> systemDesktop();

// Records that this version started (the file ORVANE_UPDATE_READY names gets the version);
// called once after the first frame.
void markUpdateReady();
// The directory holding the loaded module.
QString moduleDirectory();

}  // namespace orvane
