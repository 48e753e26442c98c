#pragma once
// A workspace on the offscreen platform, on the test doubles of the platform (an in-process
// server, an in-memory vault, recorded browser, clipboard and app links).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "main.h"
#include "main_navigator.h"
#include "main_page_services.h"
#include "main_signed_in_frame.h"
#include "main_workspace.h"
#include "session_fixture.h"

namespace orvane::test {

class WorkspaceFixture : public ::testing::Test, public PlatformDoubles {
 protected:
  WorkspaceFixture();
  ~WorkspaceFixture() override;

  // Makes the window and its workspace; the restore starts at once.
  Workspace& start(int width = 1280, int height = 720);
  // Ends the workspace as closing the window does.
  void close();

  Workspace& ws() { return app_->workspace(); }
  Session& session() { return app_->workspace().session(); }
  OrvaneApp& app() { return *app_; }
  SignedInFrame* frame() const;
  template <typename T = QWidget>
  T* find(const char* name) const {
    return app_ ? app_->findChild<T*>(name) : nullptr;
  }
  // Visible to the user: the widget and all its ancestors are shown.
  bool shown(const QWidget* widget) const;
  void click(const char* buttonName);
  void type(QLineEdit* field, const QString& text);
  // What "Continue" does with the fields as they stand, without the button.
  void pressContinue();
  // The services handed to pages, as the signed-in frame makes them from this platform.
  PageServices services();

 private:
  std::unique_ptr<OrvaneApp> app_;
};

}  // namespace orvane::test
