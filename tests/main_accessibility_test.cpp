// What assistive technology reads from the shared widgets: roles, names, values, states, the
// lists that make their items lazily, and the events that say errors without the focus moving.
#include "main_accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "logo_colour_tile.h"
#include "main.h"
#include "main_card_button.h"
#include "main_card_list.h"
#include "main_choice_box.h"
#include "main_form_field.h"
#include "main_form_save.h"
#include "main_lazy_column.h"
#include "main_loading_bar.h"
#include "main_notice.h"
#include "main_page_widgets.h"
#include "main_spinner.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "projects_release_progress.h"

namespace orvane::test {
namespace {

// Qt makes the interface at the first request, keeps it and owns it, so callers never delete it. A
// later request for the same object gives the same pointer, which the tests use when they compare
// interfaces.
QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// The events the application sends while one is alive, by object and type.
class EventLog {
 public:
  // The observer keeps a pointer to this log, so the destructor has to remove it, or the next
  // event would be written to a dead object. Tests declare the log before their widgets; it is
  // then destroyed after them and can still take the events of their destruction.
  EventLog() {
    setAccessibleEventObserver(
        [this](QAccessibleEvent* event) { events_.emplace_back(event->object(), event->type()); });
  }
  ~EventLog() { setAccessibleEventObserver(nullptr); }
  int count(QObject* object, QAccessible::Event type) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& [from, kind] : events_) n += from == object && kind == type;
    return n;
  }
  int count(QAccessible::Event type) const {
    int n = 0;
    for (const auto& [from, kind] : events_) n += kind == type;
    return n;
  }

 private:
  // The object pointers are only compared and never followed, so an entry may outlive its object.
  std::vector<std::pair<QObject*, QAccessible::Event>> events_;
};

class AccessibilityTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so each one starts in the light theme
  // whatever the one before it left behind.
  AccessibilityTest() { applyTheme(orvaneTheme(Brightness::light)); }
};

TEST_F(AccessibilityTest, ReleaseProgressIsAProgressBarWithItsCountsAsValue) {
  EventLog events;
  struct Case {
    int total, done, inProgress;
    const char* release;
    const char* name;
    const char* value;
    const char* description;
    double current, maximum;
  };
  // In the first case 12 and 3 of 20 give 60% and 15%, and 20 - 12 - 3 = 5 remain. In the second,
  // 12 done are cut to the total of 10, which leaves 10 - 10 = 0 for the 4 in progress. A total of
  // zero has no percentages, so a sentence takes their place and the range is 0 to 0. An empty
  // release drops the prefix from the description.
  const std::vector<Case> cases = {
      {20, 12, 3, "Release 2.1", "60.0% done, 15.0% in progress, 5 of 20 remaining",
       "12 done, 3 in progress, 5 remaining", "Release 2.1: 12 done, 3 in progress, 5 remaining", 12, 20},
      // A version number alone is said as a release; counts beyond the total are cut as drawn.
      {10, 12, 4, "2.4.0", "100.0% done, 0.0% in progress, 0 of 10 remaining", "10 done, 0 in progress, 0 remaining",
       "Release 2.4.0: 10 done, 0 in progress, 0 remaining", 10, 10},
      {0, 0, 0, "2.5", "No issues assigned", "No issues assigned", "Release 2.5: No issues assigned", 0, 0},
      {4, 1, 1, "", "25.0% done, 25.0% in progress, 2 of 4 remaining", "1 done, 1 in progress, 2 remaining",
       "1 done, 1 in progress, 2 remaining", 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseProgress progress(c.total, c.done, c.inProgress, QString::fromUtf8(c.release));
    // The progress bar is a child found by its object name; the role and the values are read from
    // it and not from the widget around it.
    QWidget* bar = progress.findChild<QWidget*>("releaseProgressBar");
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* iface = accessible(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    EXPECT_EQ(iface->text(QAccessible::Value), c.value);
    EXPECT_EQ(iface->text(QAccessible::Description), c.description);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    // The numbers are counts of issues and not percentages: 12 out of 20, where the text says
    // 60.0%.
    EXPECT_EQ(value->currentValue().toDouble(), c.current);
    EXPECT_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(value->maximumValue().toDouble(), c.maximum);
  }
}

TEST_F(AccessibilityTest, LogosArePicturesNamedAfterTheirOwner) {
  EventLog events;
  struct Case {
    const char* what;
    // A function and not a finished tile, so that each tile is made, read and deleted within its
    // own turn of the loop.
    std::function<OrganisationLogo*()> make;
    const char* name;
  };
  // The name in the map comes first. A project's tile takes the project's name although the map
  // also has a client code, the host without a name takes the product's, and a map with neither
  // gets the plain word.
  const std::vector<Case> cases = {
      {"an organisation's record",
       [] {
         return new OrganisationLogo(Json{{"code", "bluepeak"}, {"name", "Bluepeak"}});
       },
       "Bluepeak logo"},
      {"the host without a logo",
       [] {
         return new OrganisationLogo(Json{{"code", "orvane.lumetra"}});
       },
       "Orvane Lumetra logo"},
      {"a project's tile",
       [] {
         return projectLogoTile(Json{{"id", "p1"}, {"name", "Harbour Portal"}, {"clientCode", "northwind"}});
       },
       "Harbour Portal logo"},
      {"a map without an owner",
       [] {
         return new OrganisationLogo(Json{{"logoType", nullptr}});
       },
       "Logo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tile has no parent to delete it, so the test owns it.
    std::unique_ptr<OrganisationLogo> logo(c.make());
    QAccessibleInterface* iface = accessible(logo.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Graphic);
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
  }
}

TEST_F(AccessibilityTest, BusyIndicatorsAreBusyAndSayWhatLoads) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The function returns a wrapper around the spinner. The busy state is read from the Spinner
  // inside, which the cases find by its type.
  QWidget* centred = centredSpinner("dashboardLoading", "dashboard");
  layout->addWidget(centred);
  auto* plain = new Spinner;
  layout->addWidget(plain);
  auto* bar = new LoadingBar;
  bar->setLoading("next release of Harbour Portal");
  layout->addWidget(bar);
  // What loads is appended to the word "Loading"; a spinner that was told nothing says that word
  // alone.
  const std::vector<std::pair<QWidget*, QString>> cases = {
      {centred->findChild<Spinner*>(), "Loading dashboard"},
      {plain, "Loading"},
      {bar, "Loading next release of Harbour Portal"},
  };
  for (const auto& [widget, name] : cases) {
    SCOPED_TRACE(name.toStdString());
    // findChild() gives null when the wrapper holds no spinner, so this is checked before the
    // widget is read.
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = accessible(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_TRUE(iface->state().busy);
    EXPECT_EQ(iface->text(QAccessible::Name), name);
  }
}

TEST_F(AccessibilityTest, ABusyChangeIsToldOnlyWhenTheStateChanges) {
  EventLog events;
  QWidget page;
  auto* inner = new QLabel("content", &page);
  setAccessibleBusy(inner, true);
  setAccessibleBusy(inner, true);
  EXPECT_TRUE(accessible(inner)->state().busy);
  setAccessibleBusy(inner, false);
  EXPECT_FALSE(accessible(inner)->state().busy);
  // Three calls but two changes, to busy and back. The repeated call with true sends nothing, so
  // code may set the state again without making a screen reader repeat itself.
  EXPECT_EQ(events.count(inner, QAccessible::StateChanged), 2);
  // A label made busy still reads its text.
  EXPECT_EQ(accessible(inner)->text(QAccessible::Name), "content");
}

// Errors are alert messages said as they appear, whatever has the focus; a form's error line is
// hidden while the form saves and said again with the next failure.
TEST_F(AccessibilityTest, ErrorLinesAreAlertsSaidEachTimeTheyAppear) {
  EventLog events;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The window is shown first because a child of a hidden window does not become visible by its
  // own show(), and the alerts depend on the line appearing.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QWidget* row = errorRow("Could not load your projects.", "dashboardError", "dashboardRetry", &window, [] {});
  auto* sentence = row->findChild<QLabel*>("dashboardError");
  ASSERT_NE(sentence, nullptr);
  layout->addWidget(row);
  // Shown explicitly, so that the row appears during this call and its alert can be counted
  // without another turn of the event loop.
  row->show();
  EXPECT_EQ(accessible(sentence)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(accessible(sentence)->text(QAccessible::Name), "Could not load your projects.");
  EXPECT_EQ(events.count(sentence, QAccessible::Alert), 1);

  QLabel* formError = makeLabel({}, {"error"});
  // Hidden before it joins the visible window, so the label does not appear while it is still
  // empty.
  formError->hide();
  layout->addWidget(formError);
  formError->setText("Could not save the organisation.");
  formError->show();
  formError->hide();
  formError->show();
  // Setting the text while the label is hidden counts for nothing; each of the two times it is
  // shown counts once, even with the same sentence.
  EXPECT_EQ(events.count(formError, QAccessible::Alert), 2);
  // An empty line says nothing.
  formError->hide();
  formError->setText({});
  formError->show();
  EXPECT_EQ(events.count(formError, QAccessible::Alert), 2);
  // Other labels are no alerts.
  QLabel* plain = makeLabel("Name", {"muted"});
  layout->addWidget(plain);
  plain->show();
  EXPECT_NE(accessible(plain)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(events.count(plain, QAccessible::Alert), 0);
  // A label read before it became an alert (assistive technology reads a widget at its first
  // event) reads as one from then on.
  alertWhenShown(plain);
  EXPECT_EQ(accessible(plain)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(accessible(plain)->text(QAccessible::Name), "Name");
}

TEST_F(AccessibilityTest, AFieldsMessageIsSaidAndDescribesItsControlUntilEdited) {
  EventLog events;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit;
  // The control has a description of its own, so the test can see that a message only covers it
  // for a time and does not erase it.
  edit->setAccessibleDescription("Letters and digits");
  auto* field = new FormField("Organisation code", edit);
  layout->addWidget(field);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The line was empty and now appears with a text. That is one alert, not one for the text and
  // another for the appearance.
  field->setMessage("Enter a code.");
  EXPECT_EQ(events.count(field->messageLabel(), QAccessible::Alert), 1);
  EXPECT_EQ(accessible(edit)->text(QAccessible::Name), "Organisation code");
  EXPECT_EQ(accessible(edit)->text(QAccessible::Description), "Enter a code.");
  // A new sentence on the line that stayed is said too.
  field->setMessage("Use at most 64 characters.");
  EXPECT_EQ(events.count(field->messageLabel(), QAccessible::Alert), 2);
  EXPECT_EQ(accessible(edit)->text(QAccessible::Description), "Use at most 64 characters.");
  // setText() sends textChanged but not textEdited, so even a change made by the program clears
  // the message. The control's own description then comes back.
  edit->setText("bluepeak");
  EXPECT_TRUE(field->message().isEmpty());
  EXPECT_EQ(accessible(edit)->text(QAccessible::Description), "Letters and digits");
}

// A form's line is said once for each sentence it shows: when it appears, or when its sentence
// changes while it stays.
TEST_F(AccessibilityTest, AFormsErrorLineIsSaidOnceForEachSentence) {
  EventLog events;
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  QLabel* line = makeLabel({}, {"error"});
  line->hide();
  layout->addWidget(line);
  // The callback copies the state of the save to the line. The text is set before the line is
  // shown, so the alert sent on appearing already has the new sentence; an empty message hides the
  // line.
  FormSave save(&form, [&] {
    line->setText(save.message());
    line->setVisible(!save.message().isEmpty());
  });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  save.setMessage("Enter a name.");
  EXPECT_EQ(events.count(line, QAccessible::Alert), 1);
  // The line is already visible here, so the alert comes from the changed text and not from a
  // show.
  save.setMessage("Use at most 120 characters.");
  EXPECT_EQ(events.count(line, QAccessible::Alert), 2);
  // Beginning a save clears the message, and the callback hides the line.
  ASSERT_TRUE(save.begin());
  EXPECT_TRUE(line->isHidden());
  save.fail("Could not save the project.", nullptr);
  EXPECT_EQ(events.count(line, QAccessible::Alert), 3);
  // The same sentence fails twice in a row. It is said again only because begin() hid the line in
  // between; on a line that stayed, an equal text would be no change.
  ASSERT_TRUE(save.begin());
  save.fail("Could not save the project.", nullptr);
  EXPECT_EQ(events.count(line, QAccessible::Alert), 4);
}

TEST_F(AccessibilityTest, TheNoticeReadsAsANotificationOfItsText) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  showTransientNotice(&window, "Organisation saved");
  auto* notice = window.findChild<QLabel*>("transientNotice");
  ASSERT_NE(notice, nullptr);
  QAccessibleInterface* iface = accessible(notice);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Notification);
  EXPECT_EQ(iface->text(QAccessible::Name), "Organisation saved");
  // The interface taken before this call is read again after it. The second notice must therefore
  // reuse the label: a new label would leave the pointer to a deleted interface.
  showTransientNotice(&window, "Notification sent to the confirmed recipients.");
  EXPECT_EQ(iface->text(QAccessible::Name), "Notification sent to the confirmed recipients.");
}

// Qt names a drop-down on Linux by its choice; two of a form would sound alike.
TEST_F(AccessibilityTest, DropDownsAreNamedByTheirCaptionAndReadTheirChoiceAsValue) {
  EventLog events;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* status = new ChoiceBox;
  status->addItems({"Healthy", "Degraded", "Outage"});
  status->setCurrentIndex(1);
  layout->addWidget(new FormField("Service status", status));
  // A plain combo box next to the ChoiceBox: the name has to come from the field's caption for
  // both kinds. No index is set, so the first item added is the current one.
  auto* plain = new QComboBox;
  plain->addItems({"user", "administrator"});
  layout->addWidget(new FormField("Role", plain));
  window.show();
  for (const auto& [box, name, value] : {std::tuple<QComboBox*, QString, QString>{status, "Service status", "Degraded"},
                                         std::tuple<QComboBox*, QString, QString>{plain, "Role", "user"}}) {
    SCOPED_TRACE(name.toStdString());
    QAccessibleInterface* iface = accessible(box);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(iface->text(QAccessible::Name), name);
    EXPECT_EQ(iface->text(QAccessible::Value), value);
    // Checked before use, since the next line calls through this pointer.
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  }
  // Only the value follows the choice; the name stays with the caption. Both are read anew, so
  // neither may be fixed when the interface is made.
  status->setCurrentIndex(2);
  EXPECT_EQ(accessible(status)->text(QAccessible::Value), "Outage");
  EXPECT_EQ(accessible(status)->text(QAccessible::Name), "Service status");
}

// A column of thousands makes the cards that can be seen; it reads as a list of all of them, and
// a card asked for is made then, with its place in the list.
TEST_F(AccessibilityTest, ALazyColumnReadsAsAListOfAllItsCards) {
  EventLog events;
  constexpr int count = 500;
  // The last argument is the number of cards made at the start: made() is 3 before any card is
  // asked for. The function gets an index from 0, while the names count from 1.
  auto* column = new LazyColumn(
      count, 8,
      [](int index, QWidget* parent) {
        auto* card = new CardButton(parent);
        card->setClickable(true);
        card->setAccessibleName(QStringLiteral("Card %1").arg(index + 1));
        card->setFixedHeight(80);
        return static_cast<QWidget*>(card);
      },
      3);
  // The column has no parent, so this pointer deletes it at the end of the test.
  std::unique_ptr<QWidget> owner(column);
  QAccessibleInterface* list = accessible(column);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->childCount(), count);
  // Read after childCount(), which shows that asking for the number of cards does not make them.
  EXPECT_EQ(column->made(), 3);

  // Cards are made in order from the front, so asking for index 411 makes all those before it too:
  // 412 in total, and the last is "Card 412".
  QAccessibleInterface* item = list->child(411);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(column->made(), 412);
  EXPECT_EQ(item->role(), QAccessible::ListItem);
  EXPECT_EQ(item->text(QAccessible::Name), "Card 412");
  EXPECT_EQ(list->indexOfChild(item), 411);
  EXPECT_EQ(item->parent(), list);
  EXPECT_EQ(list->indexOfChild(list->child(0)), 0);
  // Index 500 is one past the last card. Indexes outside the list give null and do not reach the
  // function that makes cards.
  EXPECT_EQ(list->child(count), nullptr);
  EXPECT_EQ(list->child(-1), nullptr);

  // A card is pressed from assistive technology as by a click.
  auto* card = qobject_cast<CardButton*>(item->object());
  ASSERT_NE(card, nullptr);
  QSignalSpy clicked(card, &CardButton::clicked);
  ASSERT_NE(item->actionInterface(), nullptr);
  // The card reads as a list item here, yet it keeps the press action of a button, and one press
  // gives exactly one click.
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicked.count(), 1);
}

// Cards made before they are placed (read at their first event) are items once in their list.
TEST_F(AccessibilityTest, ACardListReadsAsAListOfTheCardsPlacedInIt) {
  CardList list;
  auto* rows = new QVBoxLayout(&list);
  std::vector<CardButton*> cards;
  for (const char* name : {"Bluepeak", "Northwind", "Harbour"}) {
    auto* card = new CardButton;
    card->setClickable(true);
    card->setAccessibleName(name);
    // Reading the role here is part of the test, as it makes Qt create and keep the interface
    // while the card has no parent. The role must be worked out at each request, or the card would
    // stay a button after it is placed.
    EXPECT_EQ(accessible(card)->role(), QAccessible::Button);
    // Adding the card to the layout makes the list its parent, which turns it into an item and
    // passes its ownership to the list.
    rows->addWidget(card);
    cards.push_back(card);
  }
  QAccessibleInterface* iface = accessible(&list);
  EXPECT_EQ(iface->role(), QAccessible::List);
  EXPECT_EQ(iface->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* item = iface->child(i);
    ASSERT_NE(item, nullptr);
    // The items come in the order in which the cards were added.
    EXPECT_EQ(item->object(), cards[static_cast<std::size_t>(i)]);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(iface->indexOfChild(item), i);
  }
  EXPECT_EQ(iface->child(3), nullptr);
}

TEST_F(AccessibilityTest, ACardOutsideAListIsAButtonOnlyWhenItActs) {
  CardButton clickable;
  clickable.setClickable(true);
  clickable.setAccessibleName("3 projects healthy, 1 issue");
  QSignalSpy clicked(&clickable, &CardButton::clicked);
  QAccessibleInterface* iface = accessible(&clickable);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicked.count(), 1);

  // Never made clickable, so it is a group of its contents and not a button. Its action interface
  // still exists but does not offer a press.
  CardButton still;
  EXPECT_EQ(accessible(&still)->role(), QAccessible::Grouping);
  EXPECT_FALSE(
      accessible(&still)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // A press that is not offered may still be asked for. Nothing is expected afterwards except that
  // the call returns.
  accessible(&still)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace
}  // namespace orvane::test
