// The shared page scaffolding: the mobile layout rule, pull-to-refresh and the Notify button.
#include "refresh_area.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "gestures.h"
#include "main.h"
#include "main_page_widgets.h"
#include "notifications_composer.h"
#include "refresh_confirm.h"
#include "refresh_notify_button.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// The refresh action: counts its runs and finishes when told.
class Refresher : public QObject {
  Q_OBJECT
 public:
  int runs = 0;
  bool running = false;
  QCoro::Task<> run() {
    ++runs;
    running = true;
    co_await qCoro(this, &Refresher::finish);
    running = false;
  }
 signals:
  void finish();
};

class RefreshAreaTest : public ::testing::Test {
 protected:
  RefreshAreaTest() { applyTheme(orvaneTheme(Brightness::light)); }
  ~RefreshAreaTest() override {
    // A refresh still waiting is let go, so that nothing is left suspended.
    if (refresher.running) emit refresher.finish();
    QTest::qWait(0);
  }

  // A window of the given width holding a RefreshArea around `content`.
  RefreshArea* show(int width, QWidget* content) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    area = new RefreshArea([this] { return refresher.run(); }, content);
    layout->addWidget(area);
    window->resize(width, 500);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return area;
  }

  Refresher refresher;
  std::unique_ptr<QWidget> window;
  RefreshArea* area = nullptr;
};

TEST(MobileLayout, NarrowerThanSixHundredOnADesktop) {
  QWidget window;
  auto* inner = new QWidget(&window);
  for (auto [width, mobile] :
       std::vector<std::pair<int, bool>>{{599, true}, {600, false}, {320, true}, {1280, false}}) {
    window.resize(width, 400);
    EXPECT_EQ(mobileLayout(inner), mobile) << width;
  }
  EXPECT_FALSE(mobileLayout(nullptr));
}

TEST_F(RefreshAreaTest, ShortContentOnAMobileLayoutCanBePulled) {
  auto* label = new QLabel("Short");
  show(599, label);
  EXPECT_TRUE(area->pullEnabled());
  // The content fills the area however short it is.
  EXPECT_EQ(label->height(), area->height());

  pull(label, RefreshArea::pullDistance - 10);
  EXPECT_EQ(refresher.runs, 0);
  EXPECT_FALSE(area->indicator()->isVisible());

  pull(label, RefreshArea::pullDistance + 40);
  EXPECT_TRUE(area->refreshing());
  WAIT_FOR(refresher.runs == 1);
  EXPECT_TRUE(area->indicator()->isVisible());
  EXPECT_DOUBLE_EQ(area->indicator()->lineWidth(), 2.5);
  // A second pull while refreshing starts nothing.
  pull(label, RefreshArea::pullDistance + 40);
  QTest::qWait(0);
  EXPECT_EQ(refresher.runs, 1);

  emit refresher.finish();
  WAIT_FOR(!area->refreshing());
  EXPECT_FALSE(area->indicator()->isVisible());
  EXPECT_FALSE(refresher.running);
}

TEST_F(RefreshAreaTest, WideWindowShowsTheContentWithoutTheGesture) {
  auto* label = new QLabel("Wide");
  show(600, label);
  EXPECT_FALSE(area->pullEnabled());
  EXPECT_EQ(label->parentWidget(), area);
  pull(label, 200);
  EXPECT_EQ(refresher.runs, 0);

  // Narrowing the window turns the gesture on, widening it off again.
  window->resize(500, 500);
  WAIT_FOR(area->pullEnabled());
  pull(label, 200);
  WAIT_FOR(refresher.runs == 1);
  emit refresher.finish();
  WAIT_FOR(!area->refreshing());
  window->resize(900, 500);
  WAIT_FOR(!area->pullEnabled());
  pull(label, 200);
  EXPECT_EQ(refresher.runs, 1);
}

TEST_F(RefreshAreaTest, OnlyScrollablesDirectlyInsideTheContentStartAPull) {
  // content > outer scroll view (depth 1) > inner scroll view (depth 2).
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* outer = new QScrollArea;
  auto* outerBody = new QWidget;
  auto* outerLayout = new QVBoxLayout(outerBody);
  auto* outerLabel = new QLabel("outer");
  outerLabel->setFixedHeight(60);
  outerLayout->addWidget(outerLabel);
  auto* inner = new QScrollArea;
  auto* innerLabel = new QLabel("inner");
  innerLabel->setFixedHeight(400);
  inner->setWidget(innerLabel);
  inner->setFixedHeight(120);
  outerLayout->addWidget(inner);
  auto* filler = new QWidget;
  filler->setFixedHeight(900);
  outerLayout->addWidget(filler);
  outer->setWidget(outerBody);
  outer->setWidgetResizable(true);
  layout->addWidget(outer);
  show(400, content);

  pull(innerLabel, 150);
  EXPECT_EQ(refresher.runs, 0);

  pull(outerLabel, 150);
  WAIT_FOR(refresher.runs == 1);
  emit refresher.finish();
  WAIT_FOR(!area->refreshing());

  // Scrolled away from its top, the scrollable scrolls rather than pulls.
  outer->verticalScrollBar()->setValue(40);
  pull(outerBody, 150);
  EXPECT_EQ(refresher.runs, 1);
}

TEST_F(RefreshAreaTest, ARefreshThatReplacesThePulledWidgetStartsAfterTheRelease) {
  // Pages rebuild their body when a load starts: the widget that was pulled goes while the
  // release that ended the pull is still being delivered to it.
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  QPointer<QLabel> body = new QLabel("body");
  layout->addWidget(body);
  window = std::make_unique<QWidget>();
  auto* outer = new QVBoxLayout(window.get());
  area = new RefreshArea(
      [this, body]() {
        delete body.data();
        return refresher.run();
      },
      content);
  outer->addWidget(area);
  window->resize(599, 500);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  pull(body, RefreshArea::pullDistance + 40);
  WAIT_FOR(refresher.runs == 1);
  EXPECT_TRUE(body.isNull());
}

// A confirmation that destroys something draws its confirming button in the theme's error colour,
// unlike the brand colour of every other one, in both themes.
TEST(ConfirmTest, DestructiveConfirmationsLookDestructive) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyTheme(orvaneTheme(brightness));
    QWidget host;
    host.show();
    std::vector<QRgb> grounds;
    for (bool destructive : {false, true}) {
      Confirmation question{"Delete project Bluepeak Web?", "Gone for good.", "Delete"};
      question.destructive = destructive;
      confirm(&host, question);
      QDialog* dialog = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog()) != nullptr; }, 5000));
      auto* accept = dialog->findChild<QPushButton*>("confirmAccept");
      grounds.push_back(accept->grab().toImage().pixel(accept->width() / 2, 4));
      dialog->reject();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !openDialog(); }, 5000));
    }
    EXPECT_EQ(QColor(grounds[0]).rgb(), orvaneTheme(brightness).brand.rgb());
    EXPECT_EQ(QColor(grounds[1]).rgb(), orvaneTheme(brightness).error.rgb());
  }
}

TEST(NotifyButtonTest, OpensTheComposerForItsTarget) {
  applyTheme(orvaneTheme(Brightness::light));
  TestServer server;
  Api api(server.baseUrl(), server.apiOptions());
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* button = new NotifyButton(api, openNotificationComposer, "project", "p7", "Harbour Portal");
  layout->addWidget(button);
  window.show();
  EXPECT_EQ(button->text(), "Notify");
  EXPECT_FALSE(button->icon().isNull());
  QTest::mouseClick(button, Qt::LeftButton);
  NotificationComposer* dialog = nullptr;
  WAIT_FOR((dialog = window.findChild<NotificationComposer*>()) && dialog->isVisible());
  EXPECT_EQ(dialog->targetType(), "project");
  EXPECT_EQ(dialog->targetId(), "p7");
  EXPECT_EQ(dialog->targetName(), "Harbour Portal");
  dialog->reject();
}

}  // namespace
}  // namespace orvane::test

#include "refresh_area_test.moc"
