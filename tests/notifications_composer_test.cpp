// The composer against the in-process server: validation, the preview and its confirmation, the
// payload as sent, the retry with the same request and a change of recipients.
#include "notifications_composer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "fixtures/logo_fixtures.h"
#include "main.h"
#include "refresh_notify_button.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Scripts the server's replies to two POST routes, preview and send, and drives a real
// NotificationComposer by filling its fields and clicking its send button. A press with valid text
// posts the target to the preview route, the reply fills a separate confirmation dialog, and
// accepting that dialog posts the send. The tests compare the requests the server recorded with
// what the form shows afterwards. The fixture holds the server, the client, the parent window and
// a guarded pointer to the current composer; that pointer must be set, by open() or by hand,
// before fill() or press() is called.
Json recipient(const char* id, const char* name, const char* email, const char* organisation) {
  return Json{{"id", id}, {"name", name}, {"email", email}, {"organisation", organisation}};
}

// Starting from Json::array() makes an empty list of people an empty array; a default Json would
// be null.
Json preview(std::vector<Json> people, const char* targetName = "Harbour Portal (server)") {
  Json list = Json::array();
  for (const Json& p : people) list.push_back(p);
  return Json{{"recipients", list}, {"targetName", targetName}};
}

// The ids are out of sorted order, so the later checks for u2 before u1 show that the dialog and
// the send keep the server's order.
const Json twoPeople = preview({recipient("u2", "Grace Hopper", "grace@northwind.test", "Northwind"),
                                recipient("u1", "Ada Lovelace", "ada@orvane.test", "Orvane")});

class ComposerTest : public ::testing::Test {
 protected:
  // These default replies let a send to two people succeed. A later on() for the same route
  // replaces them, which tests also use halfway through to change the outcome of the next request.
  ComposerTest() {
    applyTheme(orvaneTheme(Brightness::light));
    window.resize(1280, 800);
    // The window owns this layout. The NotifyButton test adds its button through window.layout(),
    // which would be null without it.
    new QVBoxLayout(&window);
    window.show();
    server.on("POST", "/api/v1/notifications/preview", Reply{200, twoPeople});
    server.on("POST", "/api/v1/notifications/send", Reply{200, Json{{"sent", 2}}});
  }
  // The order matters: the composer goes first because it uses api, then the client, then the
  // server it talks to. The zero waits let pending events run between the steps. If the composer
  // has already deleted itself the pointer is null and the delete does nothing.
  ~ComposerTest() override {
    delete composer.data();
    QTest::qWait(0);
    api.close();
    QTest::qWait(0);
    server.stop();
  }

  // The composer is a child of window, but an earlier one is not deleted here, so tests that loop
  // delete theirs first. The returned reference dangles once the composer is gone; tests that let
  // it close ask the composer member instead.
  NotificationComposer& open(const char* type = "project", const char* id = "p1", const char* name = "Harbour Portal") {
    composer = new NotificationComposer(api, type, id, name, &window);
    composer->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(composer));
    return *composer;
  }
  // The type is an index into the severity list: 0 is neutral, 1 warning, 2 alert.
  void fill(const QString& title, const QString& message, const QString& body = {}, int type = 0) {
    composer->typeField()->setCurrentIndex(type);
    composer->titleField()->setText(title);
    composer->messageField()->setPlainText(message);
    composer->bodyField()->setPlainText(body);
  }
  // A click on a disabled button does nothing, so without the check a test would wait for a
  // request that never comes. A failed ASSERT leaves only this helper; the calling test goes on.
  void press() {
    ASSERT_TRUE(composer->sendButton()->isEnabled());
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
  }
  // The dialog appears only after the preview reply has come in, so this polls with events
  // running. It returns null after 5 seconds, which callers must check.
  QDialog* confirmation() {
    QDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = openDialog("recipientConfirmation")) != nullptr; }, 5000);
    return dialog;
  }
  // The argument is the button's object name, such as confirmationAccept, not its text.
  void answer(const char* button) {
    QDialog* dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
  }
  // Lists every recorded attempt in order, including those answered with an error or not at all,
  // so its size counts tries and not successes. server.clearRequests() starts it again from zero.
  std::vector<Json> sent() const {
    std::vector<Json> out;
    for (const Request& r : server.requests("POST", "/api/v1/notifications/send")) out.push_back(r.json());
    return out;
  }
  std::size_t previews() const { return server.requests("POST", "/api/v1/notifications/preview").size(); }
  // Not the opposite of fieldsDisabled(): when only some of the four fields are enabled both are
  // false, so expecting either one also catches a form that is partly held.
  bool fieldsEnabled() const {
    return composer->typeField()->isEnabled() && composer->titleField()->isEnabled() &&
           composer->messageField()->isEnabled() && composer->bodyField()->isEnabled();
  }
  bool fieldsDisabled() const {
    return !composer->typeField()->isEnabled() && !composer->titleField()->isEnabled() &&
           !composer->messageField()->isEnabled() && !composer->bodyField()->isEnabled();
  }
  // A composer that has deleted itself counts as idle; the pointer is tested first so that busy()
  // is not called through null.
  void idle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer || !composer->busy(); }, 5000));
  }

  // Must stay above api, which is built from its address and options; members are built in this
  // order and destroyed in reverse.
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  QWidget window;
  // Turns null when the composer is destroyed, whether by a test, by its parent or by itself,
  // which is how tests notice that it has gone.
  QPointer<NotificationComposer> composer;
};

TEST_F(ComposerTest, FormLabelsLimitsAndValidationOnPressOnly) {
  NotificationComposer& c = open();
  EXPECT_EQ(c.windowTitle(), "Notify · Harbour Portal");
  std::vector<QString> types;
  for (int i = 0; i < c.typeField()->count(); ++i) types.push_back(c.typeField()->itemText(i));
  EXPECT_EQ(types, (std::vector<QString>{"Neutral", "Warning", "Alert"}));
  EXPECT_FALSE(c.typeField()->itemIcon(2).isNull());
  EXPECT_EQ(c.severity(), "neutral");
  EXPECT_EQ(c.titleField()->maxLength(), 120);
  EXPECT_EQ(c.sendButton()->text(), "Send");
  EXPECT_EQ(c.cancelButton()->text(), "Cancel");
  // The hints are matched by their full text among all labels of the dialog; the failure message
  // names the missing one.
  for (const char* help : {"Shown in platform notifications, including lock screens.", "Only readable in the app."}) {
    bool found = false;
    for (QLabel* label : c.findChildren<QLabel*>()) found = found || label->text() == help;
    EXPECT_TRUE(found) << help;
  }
  // Longer input is cut at the limit.
  c.messageField()->setPlainText(QString(600, 'm'));
  EXPECT_EQ(c.messageField()->toPlainText().size(), 500);
  c.bodyField()->setPlainText(QString(20050, 'b'));
  EXPECT_EQ(c.bodyField()->toPlainText().size(), 20000);

  // Both values hold only whitespace, yet count as missing. The button stays enabled all the same,
  // since press() asserts that, so it is the click that brings out the errors.
  fill("   ", " \n ");
  EXPECT_TRUE(texts(&c, "composerTitleError").empty()) << "nothing is checked while typing";
  press();
  EXPECT_EQ(texts(&c, "composerTitleError"), std::vector<QString>{"Enter a title"});
  EXPECT_EQ(texts(&c, "composerMessageError"), std::vector<QString>{"Enter a message"});
  EXPECT_FALSE(c.busy());
  // A request would go out asynchronously; the wait gives a wrong one time to arrive before the
  // count is read.
  QTest::qWait(20);
  EXPECT_EQ(server.requestCount(), 0u);
  // Editing a field takes its message away, as in every form; the next press checks again.
  c.titleField()->setText("Maintenance");
  EXPECT_TRUE(texts(&c, "composerTitleError").empty());
  EXPECT_EQ(texts(&c, "composerMessageError"), std::vector<QString>{"Enter a message"});
  press();
  EXPECT_TRUE(texts(&c, "composerTitleError").empty());
  EXPECT_EQ(texts(&c, "composerMessageError"), std::vector<QString>{"Enter a message"});
}

TEST_F(ComposerTest, ConfirmedSendCarriesThePayloadAsBuilt) {
  // The gate holds the preview reply back until open() is called, so the waiting state can be
  // checked without racing the reply. The handler captures its own copy.
  auto gate = server.gate();
  server.on("POST", "/api/v1/notifications/preview", [gate](const Request&) {
    gate->wait();
    return Reply{200, twoPeople};
  });
  NotificationComposer& c = open();
  fill("  Maintenance tonight  ", "\tSearch is down 22:00-23:00\n", "", 1);
  press();
  // The request has to be recorded before requests()[0] is read below.
  ASSERT_TRUE(server.waitForRequests(1));
  // While the preview is out everything is held.
  EXPECT_TRUE(c.busy());
  EXPECT_EQ(c.sendButton()->text(), "Please wait…");
  EXPECT_FALSE(c.sendButton()->isEnabled());
  EXPECT_FALSE(c.cancelButton()->isEnabled());
  EXPECT_TRUE(fieldsDisabled());
  // Compared as raw text, so the key order counts too. The preview carries only the target, none
  // of the typed text.
  EXPECT_EQ(server.requests()[0].body, R"({"targetType":"project","targetId":"p1"})");
  gate->open();

  QDialog* dialog = confirmation();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Send to 2 people?");
  EXPECT_EQ(texts(dialog, "confirmationTitle"), std::vector<QString>{"Send to 2 people?"});
  // The target name here comes from the preview reply, "Harbour Portal (server)", while the
  // composer's own title uses the name it was opened with.
  EXPECT_EQ(dialog->findChild<QTextEdit*>("confirmationRecipients")->toPlainText(),
            "All recipients for Harbour Portal (server). The title and message may appear on lock screens; the "
            "optional body stays in the app.\n"
            "Grace Hopper\ngrace@northwind.test · Northwind\n"
            "Ada Lovelace\nada@orvane.test · Orvane");
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirmationAccept")->text(), "Confirm send");
  EXPECT_TRUE(sent().empty());
  answer("confirmationAccept");
  // Hiding and deletion may come at different moments, so either ends the wait; isNull() comes
  // first to keep isVisible() off a null pointer.
  WAIT_FOR(composer.isNull() || !composer->isVisible());

  const std::vector<Request> sends = server.requests("POST", "/api/v1/notifications/send");
  ASSERT_EQ(sends.size(), 1u);
  const std::string requestId = sends[0].json()["requestId"].get<std::string>();
  // The request id is generated, so it is read from the body and put back into the expected text;
  // the rest must match byte for byte. Title and message arrive trimmed, index 1 has become
  // "warning", and an empty body is sent as "" instead of being left out.
  EXPECT_EQ(sends[0].body, R"({"targetType":"project","targetId":"p1","severity":"warning",)"
                           R"("title":"Maintenance tonight","message":"Search is down 22:00-23:00","body":"",)"
                           R"("recipients":["u2","u1"],"requestId":")" +
                               requestId + R"("})");
  // Being visible after the composer has closed, the notice cannot be part of that dialog.
  auto* notice = window.findChild<QLabel*>("transientNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), "Notification sent to the confirmed recipients.");
}

TEST_F(ComposerTest, NotifyButtonOpensTheComposerForItsTarget) {
  auto* button = new NotifyButton(api, openNotificationComposer, "organisation", "northwind", "Northwind");
  window.layout()->addWidget(button);
  EXPECT_EQ(button->text(), "Notify");
  QTest::mouseClick(button, Qt::LeftButton);
  NotificationComposer* opened = nullptr;
  // This composer is a descendant of the button. The assignment inside the condition keeps the
  // pointer found by the last poll.
  WAIT_FOR((opened = button->findChild<NotificationComposer*>()) && opened->isVisible());
  // Hands the composer to the fixture, because fill(), press() and the destructor work on this
  // member.
  composer = opened;
  EXPECT_EQ(opened->targetType(), "organisation");
  EXPECT_EQ(opened->targetId(), "northwind");
  EXPECT_EQ(opened->windowTitle(), "Notify · Northwind");
  fill("Planned work", "Saturday");
  press();
  answer("confirmationAccept");
  WAIT_FOR(sent().size() == 1u);
  EXPECT_EQ(server.requests("POST", "/api/v1/notifications/preview")[0].body,
            R"({"targetType":"organisation","targetId":"northwind"})");
  EXPECT_EQ(sent()[0]["targetId"], "northwind");
  // Closed once sent; it deletes itself.
  WAIT_FOR(composer.isNull());
}

TEST_F(ComposerTest, NothingIsSentWithoutAConfirmedListOfRecipients) {
  // A null title means that no confirmation is expected at all; an empty error means that the form
  // shows none.
  struct Case {
    const char* name;
    Json preview;
    const char* answer;  // null: Escape
    const char* title;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"one person, cancelled", preview({recipient("u1", "Ada", "ada@x.test", "X")}), "confirmationCancel",
       "Send to 1 people?", ""},
      {"closed by Escape", twoPeople, nullptr, "Send to 2 people?", ""},
      {"nobody", preview({}), nullptr, nullptr, "There are no enabled recipients for this target."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the count of two previews further down belong to this case alone.
    server.clearRequests();
    server.on("POST", "/api/v1/notifications/preview", Reply{200, c.preview});
    NotificationComposer& composerRef = open();
    fill("Title", "Message");
    press();
    if (c.title) {
      QDialog* dialog = confirmation();
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), c.title);
      // QDialog turns Escape into reject(), so calling it directly takes the same path without
      // needing keyboard focus.
      if (c.answer)
        answer(c.answer);
      else
        dialog->reject();
    }
    // With nobody to send to there was no dialog to wait for, so the preview may still be out at
    // this point.
    idle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(composerRef.errorText(), c.error);
    EXPECT_EQ(composerRef.sendButton()->text(), "Send");
    EXPECT_TRUE(fieldsEnabled());
    // No payload is kept after a refusal, which is why the next press starts with a preview and
    // not with a retry.
    EXPECT_FALSE(composerRef.pending().has_value());
    // The next press previews again.
    press();
    WAIT_FOR(previews() == 2u);
    if (c.title) {
      ASSERT_NE(confirmation(), nullptr);
      confirmation()->reject();
    }
    idle();
    delete composer.data();
  }
}

TEST_F(ComposerTest, FailedSendIsRetriedWithTheSamePayloadAndRequestId) {
  // The first send gets no answer within the client's limit; the limit leaves a busy machine room
  // for the sound exchanges.
  Api quick(server.baseUrl(), server.apiOptions(3s));
  server.on("POST", "/api/v1/notifications/send", Reply::neverAnswer());
  // Built by hand because open() would use the fixture's api and not the one with the short limit.
  composer = new NotificationComposer(quick, "project", "p1", "Harbour Portal", &window);
  composer->open();
  fill("Title", "Message", "  A body  ", 2);
  press();
  answer("confirmationAccept");
  WAIT_FOR(!composer->errorText().isEmpty());
  idle();
  EXPECT_EQ(composer->errorText(), "Could not confirm sending. Retry safely with the same request.");
  EXPECT_EQ(texts(composer, "composerError"),
            std::vector<QString>{"Could not confirm sending. Retry safely with the same request."});
  EXPECT_EQ(composer->sendButton()->text(), "Retry send");
  // The fields stay locked so that the payload cannot drift from the request already sent;
  // retrying and cancelling remain possible.
  EXPECT_TRUE(fieldsDisabled());
  EXPECT_TRUE(composer->cancelButton()->isEnabled());
  ASSERT_TRUE(composer->requestId().has_value());

  // An empty object is enough for success: the composer does not need the "sent" count in the
  // reply.
  server.on("POST", "/api/v1/notifications/send", Reply{200, Json::object()});
  press();
  WAIT_FOR(composer.isNull() || !composer->isVisible());
  const std::vector<Request> sends = server.requests("POST", "/api/v1/notifications/send");
  ASSERT_EQ(sends.size(), 2u);
  // The first send may have been carried out although no answer came; an unchanged id lets a
  // repeat be told from a second notification.
  EXPECT_EQ(sends[1].body, sends[0].body) << "the same bytes, request id included";
  EXPECT_EQ(sends[0].json()["body"], "A body");
  EXPECT_EQ(sends[0].json()["severity"], "alert");
  EXPECT_EQ(previews(), 1u) << "no second preview or confirmation";
  // The composer uses quick, a local that is gone before the fixture's destructor runs, so it has
  // to be deleted here, before quick closes.
  delete composer.data();
  quick.close();
}

TEST_F(ComposerTest, ChangedRecipientsSendTheUserBackToANewPreview) {
  // A 500 leaves the composer holding its request for a retry, the state from which the 409 below
  // is met.
  server.on("POST", "/api/v1/notifications/send", Reply{500});
  NotificationComposer& c = open();
  fill("Title", "Message");
  press();
  answer("confirmationAccept");
  WAIT_FOR(c.sendButton()->text() == "Retry send" && !c.busy());
  // Copied now because the 409 clears the stored id, and the last check needs it for comparison.
  const QString firstId = *c.requestId();

  server.on("POST", "/api/v1/notifications/send", Reply{409});
  press();
  // Waits both for the second request to be recorded and for the composer to have dealt with its
  // reply.
  WAIT_FOR(!c.busy() && sent().size() == 2u);
  EXPECT_EQ(sent()[1], sent()[0]);
  EXPECT_EQ(c.errorText(), "Recipients changed. Click Send to review the updated full list.");
  EXPECT_EQ(c.sendButton()->text(), "Send");
  EXPECT_TRUE(fieldsEnabled());
  // Unlike the 500, a 409 drops the held payload and its id, since the confirmed list no longer
  // holds.
  EXPECT_FALSE(c.pending().has_value());
  EXPECT_FALSE(c.requestId().has_value());

  // The fields can change now; the next Send shows the new list and makes a new request id.
  server.on("POST", "/api/v1/notifications/preview",
            Reply{200, preview({recipient("u3", "Linus", "linus@x.test", "X")})});
  server.on("POST", "/api/v1/notifications/send", Reply{200, Json::object()});
  c.titleField()->setText("Title, again");
  press();
  QDialog* dialog = confirmation();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Send to 1 people?");
  answer("confirmationAccept");
  WAIT_FOR(sent().size() == 3u);
  EXPECT_EQ(previews(), 2u);
  EXPECT_EQ(sent()[2]["recipients"], Json::array({"u3"}));
  EXPECT_EQ(sent()[2]["title"], "Title, again");
  EXPECT_NE(QString::fromStdString(sent()[2]["requestId"].get<std::string>()), firstId);
}

// The server limits sends per sender: the composer says so, and the same request stays safe to
// retry once the limit has passed.
TEST_F(ComposerTest, ASendOverTheSendersLimitSaysSoAndRetriesTheSameRequest) {
  server.on("POST", "/api/v1/notifications/send", Reply{429});
  NotificationComposer& c = open();
  fill("Title", "Message");
  press();
  answer("confirmationAccept");
  WAIT_FOR(!c.busy() && sent().size() == 1u);
  EXPECT_EQ(c.errorText(),
            "Too many notifications sent in a short time. Wait a minute, then retry safely with the same request.");
  // Only the message differs from other failed sends; the held request and the retry state are the
  // same.
  EXPECT_EQ(c.sendButton()->text(), "Retry send");
  ASSERT_TRUE(c.requestId().has_value());
  server.on("POST", "/api/v1/notifications/send", Reply{200, Json::object()});
  press();
  WAIT_FOR(sent().size() == 2u);
  EXPECT_EQ(sent()[1], sent()[0]);
  // The retry went straight to the send route, with no new list to confirm.
  EXPECT_EQ(previews(), 1u);
}

TEST_F(ComposerTest, FailedPreviewStartsAgainWithAPreview) {
  // Four failures with one outcome: a server error, a conflict, a 200 whose recipients is a string
  // and not a list, and a 200 with no body. A 409 has its special meaning only on the send route;
  // here it is an ordinary failure.
  for (Reply failure : {Reply{500}, Reply{409}, Reply{200, Json{{"recipients", "everyone"}}}, Reply::empty(200)}) {
    server.clearRequests();
    server.on("POST", "/api/v1/notifications/preview", failure);
    NotificationComposer& c = open();
    fill("Title", "Message");
    press();
    WAIT_FOR(!c.errorText().isEmpty());
    idle();
    EXPECT_EQ(c.errorText(), "Could not confirm sending. Retry safely with the same request.");
    EXPECT_EQ(c.sendButton()->text(), "Send");
    // No request was built yet, so nothing has to be held fixed and the fields are free again.
    EXPECT_TRUE(fieldsEnabled());
    EXPECT_EQ(openDialog("recipientConfirmation"), nullptr);
    server.on("POST", "/api/v1/notifications/preview", Reply{200, twoPeople});
    press();
    answer("confirmationAccept");
    WAIT_FOR(sent().size() == 1u);
    // The failed preview and the repeated one, counted since clearRequests().
    EXPECT_EQ(previews(), 2u);
    delete composer.data();
  }
}

TEST_F(ComposerTest, ClosedWhileSendingShowsNothingMore) {
  // Keeps the send unanswered until the dialog has been closed, so the reply is sure to come after
  // it.
  auto gate = server.gate();
  server.on("POST", "/api/v1/notifications/send", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json::object()};
  });
  NotificationComposer& c = open();
  fill("Title", "Message");
  press();
  answer("confirmationAccept");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent().size() == 1u; }, 5000));
  // The Cancel button is held during a send, but reject() still closes the dialog.
  EXPECT_FALSE(c.cancelButton()->isEnabled());
  // Escape (or a click beside it) closes it while the send is out.
  c.reject();
  EXPECT_FALSE(c.isVisible());
  gate->open();
  // There is no event to wait for when nothing should happen, so this allows a fixed time for the
  // reply to arrive and a wrong notice to appear.
  QTest::qWait(200);
  EXPECT_EQ(window.findChild<QLabel*>("transientNotice"), nullptr);
}

}  // namespace
}  // namespace orvane::test
