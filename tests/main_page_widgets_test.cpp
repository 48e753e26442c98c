#include "main_page_widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// A list follows widgets added deep inside its content after it was first looked over: a field
// that turns up disabled and is enabled later takes the list's own tab stop away.
TEST(ListScrollFollowTest, WatchesWidgetsAddedDeepInsideTheContentLater) {
  struct Case {
    const char* name;
    bool prebuilt;  // a subtree built on its own and then moved in, or a field made in place
  };
  for (const Case& c : {Case{"prebuilt subtree", true}, Case{"made in place", false}}) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* column = new QWidget;
    auto* items = new QVBoxLayout(column);
    auto* nested = new QWidget;
    auto* nestedLayout = new QVBoxLayout(nested);
    items->addWidget(nested);
    QScrollArea* list = listScroll(column, "list");
    layout->addWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR(list->focusPolicy() == Qt::StrongFocus);

    QLineEdit* field = nullptr;
    if (c.prebuilt) {
      auto* holder = new QWidget;
      auto* holderLayout = new QVBoxLayout(holder);
      field = new QLineEdit;
      field->setEnabled(false);
      holderLayout->addWidget(field);
      nestedLayout->addWidget(holder);
      holder->show();
    } else {
      field = new QLineEdit(nested);
      field->setEnabled(false);
      nestedLayout->addWidget(field);
      field->show();
    }
    QTest::qWait(20);
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    field->setEnabled(true);
    WAIT_FOR(list->focusPolicy() == Qt::NoFocus);
  }
}

}  // namespace
}  // namespace orvane::test
