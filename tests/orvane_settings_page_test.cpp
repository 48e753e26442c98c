// The platform settings page: its groups and payload rules, and the page against the in-process
// server (write-only values, clear boxes, busy states, failures and the saved notice).
#include "orvane_settings_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>

#include "api.h"
#include "main.h"
#include "orvane_settings_records.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

// Readable failure output for texts.
inline void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }

namespace orvane::test {
namespace {

// The ten setting keys in the order the page groups them and the payload sends them. The page
// tests loop over this list, so a new key belongs here as well as in the literal payloads, the
// grouped list and the count of ten further down.
const char* const allKeys[] = {
    "roamClientId", "roamApiKey",     "roamWebhookSigningSecret", "roamPersonaCode",  "jiraApiKey",
    "openaiApiKey", "googleClientId", "googleClientSecret",       "pushPublicConfig", "pushServiceAccount"};

// ---- Rules -----------------------------------------------------------------------------------

TEST(OrvaneSettingsRecords, GroupsTakeTheirKeysByPrefix) {
  struct Case {
    QString title;
    const char* prefix;
  };
  // The last two titles match no prefix and fall back to "openai". "roam lower case" shows that
  // the match is case-sensitive.
  for (const Case& c :
       {Case{"Roam Integration", "roam"}, Case{"Jira Integration", "jira"}, Case{"OpenAI Integration", "openai"},
        Case{"Google Sign-in", "google"}, Case{"Push Notifications", "push"}, Case{"Anything else", "openai"},
        Case{"roam lower case", "openai"}})
    EXPECT_EQ(orvaneSettingGroupPrefix(c.title), c.prefix) << c.title.toStdString();

  // Flattening to "group: key" strings lets one comparison pin the order of the groups, the order
  // of keys inside them, and that no key is lost or listed under two groups.
  std::vector<std::string> grouped;
  for (const QString& group : orvaneSettingGroups())
    for (const OrvaneSetting& setting : orvaneSettingsOf(group))
      grouped.push_back(group.toStdString() + ": " + setting.key);
  EXPECT_EQ(grouped, (std::vector<std::string>{
                         "Roam Integration: roamClientId", "Roam Integration: roamApiKey",
                         "Roam Integration: roamWebhookSigningSecret", "Roam Integration: roamPersonaCode",
                         "Jira Integration: jiraApiKey", "OpenAI Integration: openaiApiKey",
                         "Google Sign-in: googleClientId", "Google Sign-in: googleClientSecret",
                         "Push Notifications: pushPublicConfig", "Push Notifications: pushServiceAccount"}));
}

TEST(OrvaneSettingsRecords, FieldKinds) {
  for (const char* key : allKeys) {
    const QString k = key;
    const bool push = k.startsWith("push");
    // Zero stands for no limit: the page test on length puts 20001 characters into fields whose
    // maximum is 0 and reads them all back.
    EXPECT_EQ(orvaneSettingMaxLength(k), push ? 20000 : 0) << key;
    // Masking is the default even for client ids. The public push configuration is the one
    // exception, and also the one multi-line field.
    EXPECT_EQ(orvaneSettingMasked(k), k != "pushPublicConfig") << key;
    EXPECT_EQ(orvaneSettingMultiLine(k), k == "pushPublicConfig") << key;
  }
  EXPECT_EQ(orvaneSettingNote(true), "Saved · leave blank to keep");
  EXPECT_EQ(orvaneSettingNote(false), "Not configured");
  EXPECT_EQ(googleRedirectUri("https://api.example:8443"), "https://api.example:8443/login/oauth2/code/_google");
}

TEST(OrvaneSettingsRecords, PayloadHoldsEveryKeyAsTypedAndTheClearOrder) {
  // Comparing the dumped text, not parsed values, also pins the key order, and that an empty clear
  // list is written as [] and not null.
  EXPECT_EQ(
      orvaneSettingsPayload({}, {}).dump(),
      R"({"values":{"roamClientId":"","roamApiKey":"","roamWebhookSigningSecret":"","roamPersonaCode":"","jiraApiKey":"","openaiApiKey":"","googleClientId":"","googleClientSecret":"","pushPublicConfig":"","pushServiceAccount":""},"clear":[]})");
  // Spaces around a value and a trailing newline must survive, so nothing may trim on the way. The
  // clear list is given in the reverse of the settings order to show that it isn't sorted.
  const Json payload = orvaneSettingsPayload({{"jiraApiKey", "  k  "}, {"pushPublicConfig", "{\n \"a\": 1\n}\n"}},
                                             {"openaiApiKey", "jiraApiKey"});
  EXPECT_EQ(payload["values"]["jiraApiKey"], "  k  ");
  EXPECT_EQ(payload["values"]["pushPublicConfig"], "{\n \"a\": 1\n}\n");
  EXPECT_EQ(payload["clear"], (Json{"openaiApiKey", "jiraApiKey"}));
}

TEST(OrvaneSettingsRecords, ConfiguredKeys) {
  EXPECT_EQ(orvaneConfiguredKeys(Json{{"configured", {"jiraApiKey", "roamApiKey"}}}),
            (std::set<QString>{"jiraApiKey", "roamApiKey"}));
  // An empty list is a valid answer meaning nothing is stored, unlike a missing list, which throws
  // below.
  EXPECT_TRUE(orvaneConfiguredKeys(Json{{"configured", Json::array()}}).empty());
  // Three ways to be malformed: the member is missing, it is a string where a list is expected, or
  // the list holds something other than strings.
  for (const Json& malformed : {Json::object(), Json{{"configured", "jiraApiKey"}}, Json{{"configured", {1}}}})
    EXPECT_THROW(orvaneConfiguredKeys(malformed), ApiFormatError) << malformed.dump();
}

// ---- The page --------------------------------------------------------------------------------

class SettingsTest : public ::testing::Test {
 protected:
  // The theme is set before show() builds any widget.
  SettingsTest() { applyTheme(orvaneTheme(Brightness::light)); }
  // The page works through api, and api talks to server, so they are taken down in that order:
  // widgets, client, server. The waits in between give events already queued a turn while the
  // objects they may concern still exist. Relying on member destruction alone would skip those
  // turns.
  ~SettingsTest() override {
    QTest::qWait(0);
    host.reset();
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  // Sets what the next loads report as stored. A later call replaces the earlier answer, which is
  // how a test changes the server's state between a load and a reload. Starting from Json::array()
  // keeps an empty key list as [].
  void configured(std::vector<const char*> keys) {
    Json list = Json::array();
    for (const char* key : keys) list.push_back(key);
    server.on("GET", "/api/v1/orvane-settings", Reply{200, Json{{"configured", list}}});
  }
  // Builds a fresh page in a new host window. The page sends its first GET without being asked, so
  // the server's replies must be set up before this call. Calling it again destroys the previous
  // host and its page, so widget pointers taken earlier become invalid.
  OrvaneSettings& show(int width = 1280) {
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    page = new OrvaneSettings(api);
    // Adding the page to the layout makes host its parent, and host then deletes it.
    layout->addWidget(page);
    host->resize(width, 1000);
    host->show();
    return *page;
  }
  // Counts since the server started, not since the last show(), so tests that open several pages
  // must compare with an earlier count.
  std::size_t gets() const { return server.requests("GET", "/api/v1/orvane-settings").size(); }
  std::vector<Request> posts() const { return server.requests("POST", "/api/v1/orvane-settings"); }
  // Gives null for pushPublicConfig, whose field is a QPlainTextEdit and not a QLineEdit. The
  // masking test uses this to skip it.
  QLineEdit* line(const char* key) const { return page->findChild<QLineEdit*>(QStringLiteral("settingField_") + key); }
  QPlainTextEdit* publicConfig() const { return page->findChild<QPlainTextEdit*>("settingField_pushPublicConfig"); }
  QCheckBox* clearBox(const char* key) const {
    return page->findChild<QCheckBox*>(QStringLiteral("settingClear_") + key);
  }
  QString note(const char* key) const { return page->findChild<QLabel*>(QStringLiteral("settingNote_") + key)->text(); }
  QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(name); }
  // A missing label and a hidden one both read as empty, so comparing with "" means that no notice
  // is on screen.
  QString notice() const {
    auto* label = host->findChild<QLabel*>("transientNotice");
    return label && label->isVisible() ? label->text() : QString();
  }
  // Every control a user types into or presses.
  std::vector<QWidget*> controls() const {
    std::vector<QWidget*> all;
    for (const char* key : allKeys) {
      // Looked up as a plain QWidget so that single-line and multi-line fields are both found.
      // With the clear boxes and two buttons this makes 22 controls, hidden ones included.
      all.push_back(page->findChild<QWidget*>(QStringLiteral("settingField_") + key));
      all.push_back(clearBox(key));
    }
    all.push_back(button("saveSettingsButton"));
    all.push_back(button("reloadSettingsButton"));
    return all;
  }

  TestServer server;
  // Reads the server's address while being constructed, so server has to be declared before it.
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<QWidget> host;
  // Not owned: host deletes the page, and show() sets this anew.
  OrvaneSettings* page = nullptr;
};

TEST_F(SettingsTest, StartsBusyUntilTheFirstLoadEnds) {
  for (bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "loaded" : "failed");
    // The gate holds the server's answer back until the test opens it, so the busy state can be
    // examined without a race.
    auto gate = server.gate();
    server.on("GET", "/api/v1/orvane-settings", [gate, succeeds](const Request&) {
      gate->wait();
      return succeeds ? Reply{200, Json{{"configured", Json::array()}}} : Reply{500};
    });
    // The second round runs on the same server, so it waits for request number two, not one.
    const std::size_t expected = gets() + 1;
    show();
    WAIT_FOR(gets() == expected);
    EXPECT_TRUE(page->busy());
    for (QWidget* control : controls()) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(button("saveSettingsButton")->text(), "Please wait…");
    gate->open();
    WAIT_FOR(!page->busy());
    // Clear boxes must be enabled too, although they are hidden here because nothing is stored.
    for (QWidget* control : controls()) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(button("saveSettingsButton")->text(), "Save Orvane Settings");
    // A failed first load leaves the form usable: nothing is known to be stored.
    EXPECT_EQ(page->errorText(), succeeds ? "" : "Could not load Orvane Settings.");
    EXPECT_EQ(texts(page, "settingsError"),
              succeeds ? std::vector<QString>{} : std::vector<QString>{"Could not load Orvane Settings."});
    for (const char* key : allKeys) {
      EXPECT_EQ(note(key), "Not configured") << key;
      EXPECT_FALSE(clearBox(key)->isVisibleTo(page)) << key;
    }
  }
}

TEST_F(SettingsTest, ConfiguredKeysShowTheirNoteAndClearBox) {
  configured({"roamApiKey", "pushServiceAccount"});
  show();
  WAIT_FOR(!page->busy());
  for (const char* key : allKeys) {
    const bool stored = QString(key) == "roamApiKey" || QString(key) == "pushServiceAccount";
    EXPECT_EQ(note(key), stored ? "Saved · leave blank to keep" : "Not configured") << key;
    EXPECT_EQ(clearBox(key)->isVisibleTo(page), stored) << key;
  }
  EXPECT_EQ(clearBox("roamApiKey")->text(), "Clear saved API Key");
  EXPECT_EQ(clearBox("pushServiceAccount")->text(), "Clear saved Firebase service account (JSON)");
  // Stored values are never shown; only the public configuration is readable as typed.
  for (const char* key : allKeys) {
    if (QLineEdit* field = line(key)) {
      EXPECT_EQ(field->echoMode(), QLineEdit::Password) << key;
    }
  }
  EXPECT_EQ(publicConfig()->toPlainText(), "");
  EXPECT_EQ(texts(page, "googleRedirect"),
            std::vector<QString>{"Authorized redirect URI: " + server.baseUrl() + "/login/oauth2/code/_google"});
  EXPECT_EQ(texts(page, "settingsGroup"),
            (std::vector<QString>{"Roam Integration", "Jira Integration", "OpenAI Integration", "Google Sign-in",
                                  "Push Notifications"}));

  // A reload that fails keeps what was known.
  server.on("GET", "/api/v1/orvane-settings", Reply{503});
  // The first load left no error, so error text appearing shows that this reload has failed and
  // its outcome is on the page.
  QTest::mouseClick(button("reloadSettingsButton"), Qt::LeftButton);
  WAIT_FOR(!page->errorText().isEmpty());
  EXPECT_EQ(note("roamApiKey"), "Saved · leave blank to keep");
  EXPECT_TRUE(clearBox("roamApiKey")->isVisibleTo(page));
}

TEST_F(SettingsTest, BlankSaveSendsEveryKeyEmpty) {
  configured({});
  server.on("POST", "/api/v1/orvane-settings", Reply::empty(204));
  show();
  WAIT_FOR(!page->busy());
  QTest::mouseClick(button("saveSettingsButton"), Qt::LeftButton);
  WAIT_FOR(posts().size() == 1);
  // An untouched form still posts all ten keys. A blank means "keep what is stored", as the field
  // notes say, and removal is asked for through the clear list alone.
  EXPECT_EQ(
      posts()[0].body,
      R"({"values":{"roamClientId":"","roamApiKey":"","roamWebhookSigningSecret":"","roamPersonaCode":"","jiraApiKey":"","openaiApiKey":"","googleClientId":"","googleClientSecret":"","pushPublicConfig":"","pushServiceAccount":""},"clear":[]})");
}

TEST_F(SettingsTest, SaveSendsValuesAsTypedAndClearsInTickOrder) {
  configured({"roamApiKey", "jiraApiKey", "openaiApiKey"});
  server.on("POST", "/api/v1/orvane-settings", Reply{200, Json::object()});
  show();
  WAIT_FOR(!page->busy());
  QTest::keyClicks(line("jiraApiKey"), "  new-jira  ");
  publicConfig()->setFocus();
  publicConfig()->insertPlainText("{\n  \"projectId\": \"p\"\n}\n");
  QTest::keyClicks(line("roamClientId"), " id");
  // Ticked in this order; a box ticked and unticked again is not sent.
  QTest::mouseClick(clearBox("jiraApiKey"), Qt::LeftButton);
  // The list grows to jira, roam, then jira, roam, openai; the second click on roam takes it out
  // again and leaves jira, openai.
  QTest::mouseClick(clearBox("roamApiKey"), Qt::LeftButton);
  QTest::mouseClick(clearBox("openaiApiKey"), Qt::LeftButton);
  QTest::mouseClick(clearBox("roamApiKey"), Qt::LeftButton);
  EXPECT_EQ(page->toClear(), (QStringList{"jiraApiKey", "openaiApiKey"}));
  // Changed before the save so that the reload following it sees a new state: pushPublicConfig is
  // now stored and openaiApiKey is gone.
  configured({"jiraApiKey", "pushPublicConfig"});
  QTest::mouseClick(button("saveSettingsButton"), Qt::LeftButton);
  WAIT_FOR(posts().size() == 1);
  const Json sent = posts()[0].json();
  EXPECT_EQ(sent["values"]["jiraApiKey"], "  new-jira  ");
  EXPECT_EQ(sent["values"]["roamClientId"], " id");
  EXPECT_EQ(sent["values"]["pushPublicConfig"], "{\n  \"projectId\": \"p\"\n}\n");
  EXPECT_EQ(sent["values"].size(), 10u);
  EXPECT_EQ(sent["clear"], (Json{"jiraApiKey", "openaiApiKey"}));

  // Saved: the form empties, the boxes go, the page reloads and says so.
  WAIT_FOR(!page->busy());
  // One GET from opening the page and one from the reload after the save.
  EXPECT_EQ(gets(), 2u);
  EXPECT_EQ(notice(), "Orvane Settings saved");
  for (const char* key : allKeys) EXPECT_EQ(page->entered(key), "") << key;
  EXPECT_TRUE(page->toClear().isEmpty());
  // jiraApiKey is still stored after the reload, so its box remains on the page; it has to be
  // unticked by the save, not merely hidden.
  EXPECT_FALSE(clearBox("jiraApiKey")->isChecked());
  EXPECT_EQ(note("pushPublicConfig"), "Saved · leave blank to keep");
  EXPECT_EQ(note("openaiApiKey"), "Not configured");
  EXPECT_TRUE(page->errorText().isEmpty());
}

TEST_F(SettingsTest, FailedSaveKeepsEverythingEntered) {
  configured({"jiraApiKey"});
  show();
  WAIT_FOR(!page->busy());
  QTest::keyClicks(line("openaiApiKey"), "sk-123");
  QTest::mouseClick(clearBox("jiraApiKey"), Qt::LeftButton);
  // An error status and a reset connection must end the same way: same message, and nothing
  // entered is lost. The second round saves again with the values the first one kept.
  for (Reply failure : {Reply{500}, Reply::reset()}) {
    server.on("POST", "/api/v1/orvane-settings", failure);
    QTest::mouseClick(button("saveSettingsButton"), Qt::LeftButton);
    // Waiting for busy to end matters as well, because the field is checked for being enabled
    // below.
    WAIT_FOR(!page->errorText().isEmpty() && !page->busy());
    EXPECT_EQ(texts(page, "settingsError"), std::vector<QString>{"Could not save Orvane Settings."});
    EXPECT_EQ(page->entered("openaiApiKey"), "sk-123");
    EXPECT_TRUE(clearBox("jiraApiKey")->isChecked());
    EXPECT_EQ(page->toClear(), QStringList{"jiraApiKey"});
    EXPECT_TRUE(line("openaiApiKey")->isEnabled());
    EXPECT_EQ(notice(), "");
  }
  // Still only the opening load: a failed save doesn't reload the page.
  EXPECT_EQ(gets(), 1u);
}

TEST_F(SettingsTest, SavedNoticeEvenWhenTheReloadFails) {
  configured({});
  server.on("POST", "/api/v1/orvane-settings", Reply{200, Json::object()});
  show();
  WAIT_FOR(!page->busy());
  QTest::keyClicks(line("jiraApiKey"), "k");
  // Replaced after the first load has finished, so only the reload that follows the save fails.
  server.on("GET", "/api/v1/orvane-settings", Reply{500});
  QTest::mouseClick(button("saveSettingsButton"), Qt::LeftButton);
  // Waiting for the second GET makes sure the checks see the outcome of the reload and not just
  // that of the save.
  WAIT_FOR(gets() == 2 && !page->busy());
  EXPECT_EQ(notice(), "Orvane Settings saved");
  EXPECT_EQ(texts(page, "settingsError"), std::vector<QString>{"Could not load Orvane Settings."});
  // The accepted save empties the form; the failed reload doesn't bring the value back.
  EXPECT_EQ(page->entered("jiraApiKey"), "");
}

TEST_F(SettingsTest, AReloadDuringASaveLeavesTheFormBusy) {
  configured({});
  auto gate = server.gate();
  server.on("POST", "/api/v1/orvane-settings", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json::object()};
  });
  show();
  WAIT_FOR(!page->busy());
  QTest::mouseClick(button("saveSettingsButton"), Qt::LeftButton);
  WAIT_FOR(posts().size() == 1);
  // The pull gesture reloads at any time.
  page->load();
  WAIT_FOR(gets() == 2);
  // Gives the reload time to finish while the save is still held at the gate. Checked sooner, the
  // page could be busy merely because of the reload itself.
  QTest::qWait(50);
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(button("saveSettingsButton")->isEnabled());
  gate->open();
  // The three GETs are the opening load, the pull reload and the one the save makes once it
  // succeeds.
  WAIT_FOR(!page->busy() && gets() == 3);
  EXPECT_EQ(notice(), "Orvane Settings saved");
}

TEST_F(SettingsTest, PushFieldsStopAtTwentyThousandCharacters) {
  configured({});
  show();
  WAIT_FOR(!page->busy());
  // One character over the limit: text inserted in one go must be cut to 20000, not refused as a
  // whole.
  const QString tooLong(20001, QLatin1Char('x'));
  line("pushServiceAccount")->setFocus();
  line("pushServiceAccount")->insert(tooLong);
  EXPECT_EQ(page->entered("pushServiceAccount").size(), 20000);
  publicConfig()->setFocus();
  publicConfig()->insertPlainText(tooLong);
  EXPECT_EQ(page->entered("pushPublicConfig").size(), 20000);
  // Typing at the limit adds nothing.
  QTest::keyClicks(publicConfig(), "y");
  EXPECT_EQ(page->entered("pushPublicConfig").size(), 20000);
  // Fields without a limit keep all 20001 characters, which also fits within QLineEdit's own
  // default maximum of 32767.
  for (const char* key : {"roamApiKey", "jiraApiKey", "googleClientSecret"}) {
    line(key)->insert(tooLong);
    EXPECT_EQ(page->entered(key).size(), 20001) << key;
  }
}

TEST_F(SettingsTest, PublicConfigurationGrowsFromFourToEightLines) {
  configured({});
  show();
  WAIT_FOR(!page->busy());
  const int line = publicConfig()->fontMetrics().lineSpacing();
  // Height of the empty field, which already has room for four lines. Measuring differences from
  // it keeps frame and margins out of the sums.
  const int empty = publicConfig()->height();
  publicConfig()->setPlainText("a\nb\nc\nd\ne\nf");
  // Six lines are two more than four, so the field grows by two line heights.
  EXPECT_EQ(publicConfig()->height(), empty + 2 * line);
  // Twenty times "x\n" makes 21 lines, counting the empty last one. Growth stops at eight, four
  // line heights above the empty field.
  publicConfig()->setPlainText(QString("x\n").repeated(20));
  EXPECT_EQ(publicConfig()->height(), empty + 4 * line);
}

TEST_F(SettingsTest, ReloadOnlyOnTheWideLayout) {
  configured({});
  // The two widths on either side of the breakpoint: 599 hides the button and 600 shows it. Each
  // round builds a new page at its width.
  for (int width : {599, 600}) {
    show(width);
    WAIT_FOR(!page->busy());
    EXPECT_EQ(button("reloadSettingsButton")->isVisibleTo(page), width >= 600) << width;
  }
}

}  // namespace
}  // namespace orvane::test
