/*
 * Builds the application window on the platform doubles, finds and drives widgets in it, and takes
 * it down again. start() has to come before click(), pressContinue() and the accessors that return
 * references, as these use the window without testing for it, while find() and frame() give null
 * when there is none. After close(), start() can be called again on the same server and doubles.
 */
#include "workspace_fixture.h"

namespace orvane::test {

WorkspaceFixture::WorkspaceFixture() { applyTheme(orvaneTheme(Brightness::light)); }

WorkspaceFixture::~WorkspaceFixture() {
  // The window goes while the server still runs, so the workspace does not outlive what it talks
  // to.
  close();
  server.stop();
}

PageServices WorkspaceFixture::services() { return pageServices(platform()); }

Workspace& WorkspaceFixture::start(int width, int height) {
  app_ = std::make_unique<OrvaneApp>(platform());
  app_->resize(width, height);
  app_->show();
  return app_->workspace();
}

void WorkspaceFixture::close() {
  app_.reset();
  // Let results that were still on their way arrive and be dropped.
  QTest::qWait(0);
}

SignedInFrame* WorkspaceFixture::frame() const { return app_ ? app_->findChild<SignedInFrame*>() : nullptr; }

bool WorkspaceFixture::shown(const QWidget* widget) const {
  // isVisibleTo() ignores whether the window itself is shown, so that is asked separately. A null
  // widget counts as not shown and ends the test before app_ is touched.
  return widget && widget->isVisibleTo(app_.get()) && app_->isVisible();
}

void WorkspaceFixture::click(const char* buttonName) {
  auto* button = find<QPushButton>(buttonName);
  // A failed ASSERT leaves only click(); the calling test runs on with the failure recorded.
  ASSERT_NE(button, nullptr) << buttonName;
  ASSERT_TRUE(shown(button)) << buttonName;
  ASSERT_TRUE(button->isEnabled()) << buttonName;
  QTest::mouseClick(button, Qt::LeftButton);
}

void WorkspaceFixture::type(QLineEdit* field, const QString& text) {
  field->setFocus();
  QTest::keyClicks(field, text);
}

void WorkspaceFixture::pressContinue() {
  session().continueOrganisation(ws().organisationController()->text(), ws().emailController()->text(),
                                 ws().passwordController()->text());
}

}  // namespace orvane::test
