#include "main_page_widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "main_check_box.h"
#include "main_form_field.h"
#include "main_form_save.h"
#include "main_loading_bar.h"
#include "main_spinner.h"
#include "test_server.h"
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

// A field's message stands until its control is edited, whatever the control; a control the field
// cannot watch is cleared by its form. Around the field, the height follows at once.
TEST(FormFieldTest, MessageStandsUntilTheControlIsEdited) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> edit;
    bool watched;
  };
  const std::vector<Case> cases = {
      {"line edit", [] { return new QLineEdit; }, [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("x"); }, true},
      {"text area", [] { return new QPlainTextEdit; },
       [](QWidget* w) { static_cast<QPlainTextEdit*>(w)->setPlainText("x"); }, true},
      {"drop-down",
       [] {
         auto* box = new ChoiceBox;
         box->addItems({"a", "b"});
         return box;
       },
       [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }, true},
      {"check box", [] { return new CheckBox("On"); }, [](QWidget* w) { static_cast<CheckBox*>(w)->toggle(); }, true},
      {"row of widgets", [] { return new QWidget; }, [](QWidget*) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* control = c.make();
    auto* field = new FormField("Caption", control);
    field->setHelper("How to fill it in.");
    layout->addWidget(field);
    EXPECT_EQ(field->captionLabel()->buddy(), control);
    EXPECT_EQ(control->accessibleName(), "Caption");
    const int plain = column.heightForWidth(400);

    field->setMessage("Required, and a sentence long enough to wrap onto a second line at this width.");
    EXPECT_FALSE(field->messageLabel()->isHidden());
    EXPECT_TRUE(field->helperLabel()->isHidden()) << "the message takes the explanation's place";
    EXPECT_GT(column.heightForWidth(400), plain) << "measured again without waiting for the event loop";

    c.edit(control);
    if (!c.watched) {
      EXPECT_FALSE(field->message().isEmpty());
      field->clearMessage();
    }
    EXPECT_TRUE(field->message().isEmpty());
    EXPECT_TRUE(field->messageLabel()->isHidden());
    EXPECT_FALSE(field->helperLabel()->isHidden());
    EXPECT_EQ(column.heightForWidth(400), plain);
  }
}

// A field with nothing under its control has no gap under it either; the count of a line keeps
// the line under it, and follows the text.
TEST(FormFieldTest, LinesUnderTheControlComeWithTheirGap) {
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  auto* edit = new QLineEdit;
  auto* field = new FormField("Title", edit);
  layout->addWidget(field);
  const int bare = field->sizeHint().height();
  EXPECT_EQ(bare, field->captionLabel()->sizeHint().height() + FormField::captionGap + edit->sizeHint().height());
  field->showCount(edit, 120);
  EXPECT_EQ(field->countLabel()->text(), "0/120");
  edit->setText("Maintenance");
  EXPECT_EQ(field->countLabel()->text(), "11/120");
  EXPECT_GT(field->sizeHint().height(), bare);
  field->setCaption({});
  EXPECT_TRUE(field->captionLabel()->isHidden());
}

// Both looks toggle on a press anywhere on them, not only on the box or the track.
TEST(CheckBoxTest, APressAnywhereToggles) {
  for (CheckBox::Look look : {CheckBox::Look::box, CheckBox::Look::toggle}) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new CheckBox("Clear saved API Key", look);
    if (look == CheckBox::Look::box) box->setDetail("someone@example.com");
    layout->addWidget(box);
    window.resize(400, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QPoint at : {QPoint(4, box->height() / 2), QPoint(box->width() / 2, box->height() / 2),
                            QPoint(box->width() - 4, box->height() / 2)}) {
      const bool before = box->isChecked();
      QTest::mouseClick(box, Qt::LeftButton, {}, at);
      EXPECT_NE(box->isChecked(), before) << at.x();
    }
  }
}

// A form with one save, written as every screen writes its own.
class SavingForm : public QWidget {
 public:
  explicit SavingForm(Api& api)
      : api_(api),
        saving(new FormSave(
            this, [this] { render(); }, [this] { return shown; })) {
    auto* layout = new QVBoxLayout(this);
    button = new QPushButton("Save");
    layout->addWidget(button);
  }

  // As a form does: the button is disabled while busy, and loses the focus with it.
  void render() {
    ++renders;
    button->setEnabled(!saving->busy());
  }

  QCoro::Task<> save(QString path) {
    QPointer<SavingForm> self(this);
    if (!saving->begin()) co_return;
    const SavePath target([path] {
      if (path.isEmpty()) throw std::invalid_argument("no path");
      return path;
    });
    const SaveFailure failure([](const std::exception_ptr& failed) {
      try {
        std::rethrow_exception(failed);
      } catch (const ApiException& e) {
        return QStringLiteral("Refused %1.").arg(e.statusCode);
      } catch (...) {
        return QStringLiteral("Could not save.");
      }
    });
    const Json body = Json{{"name", "Harbour"}};
    const bool saved = co_await saving->send(api_, target, body, failure, button);
    if (!self) co_return;
    ++ended;
    saves += saved ? 1 : 0;
  }

  Api& api_;
  FormSave* saving;
  QPushButton* button = nullptr;
  int renders = 0;
  int ended = 0;
  int saves = 0;
  bool shown = true;
};

TEST(FormSaveTest, OneSaveAtATimeEndsInItsSentenceOrStaysBusyUntilFinished) {
  TestServer server;
  server.on("POST", "/saved", Reply{200, Json{{"instructions", "Copy this"}}});
  server.on("POST", "/refused", Reply{403, Json::object()});
  Api api{server.baseUrl(), server.apiOptions()};
  SavingForm form(api);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  struct Case {
    const char* name;
    QString path;
    QString sentence;  // empty: the save went through
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"went through", "/saved", {}, 1},
      {"refused", "/refused", "Refused 403.", 1},
      {"no path", {}, "Could not save.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    form.saving->setMessage("An old message");
    form.button->setFocus();
    form.save(c.path);
    if (c.requests) {
      EXPECT_TRUE(form.saving->message().isEmpty()) << "a save starts without the old message";
      EXPECT_FALSE(form.button->isEnabled());
    }
    if (c.sentence.isEmpty()) {
      WAIT_FOR(form.saves == 1);
      EXPECT_TRUE(form.saving->busy()) << "busy until what ends the save";
      EXPECT_EQ(text(*form.saving->answer(), "instructions"), "Copy this");
      EXPECT_FALSE(form.saving->begin()) << "one save at a time";
      form.saving->finish();
    } else {
      WAIT_FOR(!form.saving->busy());
      EXPECT_EQ(form.saving->message(), c.sentence);
      EXPECT_EQ(form.focusWidget(), form.button) << "the focus is back on the button";
    }
    EXPECT_FALSE(form.saving->busy());
    EXPECT_EQ(server.requests().size(), before + c.requests);
  }
}

// An answer for a form that closed, or is gone, is dropped: nothing of it is shown or touched.
TEST(FormSaveTest, AnAnswerForAFormNoLongerShownIsDropped) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "closed");
    TestServer server;
    auto gate = server.gate();
    server.on("POST", "/slow", [gate](const Request&) {
      gate->wait();
      return Reply{500, Json::object()};
    });
    Api api{server.baseUrl(), server.apiOptions()};
    auto* form = new SavingForm(api);
    form->save("/slow");
    ASSERT_TRUE(server.waitForRequests(1));
    const int renders = form->renders;
    if (deleted) {
      delete form;
      gate->open();
      // Nothing to see: what must not happen is a touch of the freed form.
      QTest::qWait(50);
      continue;
    }
    form->shown = false;
    gate->open();
    WAIT_FOR(form->ended == 1);
    EXPECT_EQ(form->saves, 0);
    EXPECT_TRUE(form->saving->busy());
    EXPECT_TRUE(form->saving->message().isEmpty());
    EXPECT_EQ(form->renders, renders);
    delete form;
  }
}

// The animations' timers run only while their widget can be seen: never before it is shown, not
// while it is hidden or scrolled out of view, and again once it is painted in view.
TEST(AnimationTest, TimersRunOnlyWhileTheWidgetCanBeSeen) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    std::function<bool(QWidget*)> running;
  };
  const Case cases[] = {
      {"loading bar", [] { return new LoadingBar; }, [](QWidget*) { return LoadingBar::animating(); }},
      {"spinner", [] { return new Spinner; }, [](QWidget* w) { return static_cast<Spinner*>(w)->turning(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QScrollArea window;
    window.resize(200, 200);
    auto* content = new QWidget;
    content->setFixedSize(180, 2000);
    QWidget* animated = c.make();
    animated->setParent(content);
    animated->setGeometry(10, 10, 100, animated->height());
    window.setWidget(content);
    EXPECT_FALSE(c.running(animated)) << "made, not shown";

    window.show();
    WAIT_FOR(c.running(animated));
    window.hide();
    EXPECT_FALSE(c.running(animated)) << "hidden";
    window.show();
    WAIT_FOR(c.running(animated));

    window.verticalScrollBar()->setValue(1000);
    WAIT_FOR(!c.running(animated));
    window.verticalScrollBar()->setValue(0);
    WAIT_FOR(c.running(animated));

    animated->hide();
    EXPECT_FALSE(c.running(animated)) << "the widget hidden";
  }
}

TEST(AnimationTest, ASpinnerShowingProgressStandsStill) {
  QWidget window;
  auto* spinner = new Spinner(36, 4, &window);
  window.show();
  WAIT_FOR(spinner->turning());
  spinner->setProgress(0.4);
  EXPECT_FALSE(spinner->turning());
  spinner->repaint();  // a paint of the still ring starts nothing
  EXPECT_FALSE(spinner->turning());
  spinner->setProgress(-1);
  EXPECT_TRUE(spinner->turning());
}

}  // namespace
}  // namespace orvane::test
