#include "main_workspace.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "main_navigator.h"
#include "main_signed_in_frame.h"
#include "main_signin_card.h"
#include "main_widgets.h"
#include "platform_services.h"
#include "refresh_confirm.h"
#include "windows_update_dialog.h"
#include "windows_update_updater.h"

namespace orvane {
namespace {
// A result that arrives after the workspace has gone, or while it is being torn down, is dropped.
bool mounted(const QPointer<Workspace>& self, const bool& disposed) { return self && !disposed; }

QString queryEncoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

const char* const keyringWaitText = "Waiting for the system keyring…";

// Ends a check early: the probe returned to the own session instead.
struct SessionReturned {};

QString grantToken(const Json& grant) {
  if (!grant.is_object() || !grant.contains("token") || !grant["token"].is_string())
    throw std::runtime_error("The grant holds no token");
  return QString::fromStdString(grant["token"].get<std::string>());
}

SharedJson grantUser(const Json& grant) {
  if (!grant.contains("user") || !grant["user"].is_object()) throw std::runtime_error("The grant holds no user");
  return std::make_shared<Json>(grant["user"]);
}
}  // namespace

#define MOUNTED mounted(self, disposed_)

Workspace::Workspace(Platform platform, Navigator& navigator)
    : QWidget(&navigator),
      platform_(std::move(platform)),
      organisationStore_(platform_.preferences),
      navigator_(&navigator) {
  setObjectName("workspaceRoot");
  setAttribute(Qt::WA_StyledBackground);
  organisationController_ = new QLineEdit(this);
  organisationController_->setObjectName("organisationField");
  emailController_ = new QLineEdit(this);
  emailController_->setObjectName("emailField");
  passwordController_ = new QLineEdit(this);
  passwordController_->setObjectName("passwordField");
  passwordController_->setEchoMode(QLineEdit::Password);
  // Out of sight until the sign-in card takes them in.
  for (QLineEdit* field : {organisationController_, emailController_, passwordController_}) field->hide();
  // Identifiers and secrets: no completion or input-method corrections.
  for (QLineEdit* field : {organisationController_, emailController_, passwordController_})
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  emailController_->setInputMethodHints(emailController_->inputMethodHints() | Qt::ImhEmailCharactersOnly);
  passwordController_->setInputMethodHints(passwordController_->inputMethodHints() | Qt::ImhHiddenText);
  // The style would pick its own mask character; the card masks with a bullet.
  passwordController_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  connect(organisationController_, &QLineEdit::textEdited, this, &Workspace::organisationEdited);
  connect(organisationController_, &QLineEdit::returnPressed, this, [this] {
    if (!busy_) continueOrganisation();
  });
  // Enter in the email field goes on to the password; Enter there signs in.
  connect(emailController_, &QLineEdit::returnPressed, passwordController_,
          [this] { passwordController_->setFocus(); });
  connect(passwordController_, &QLineEdit::returnPressed, this, [this] {
    if (!busy_) localLogin();
  });

  screens_ = new QStackedLayout(this);
  restoringScreen_ = new QWidget;
  auto* restoringLayout = new QVBoxLayout(restoringScreen_);
  auto* spinner = new QProgressBar;
  spinner->setObjectName("restoringIndicator");
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(160);
  restoringLayout->addStretch(1);
  restoringLayout->addWidget(spinner, 0, Qt::AlignHCenter);
  // Shown only while the stored session waits on a vault that does not answer (its own prompt).
  restoringNote_ = makeLabel(keyringWaitText, {"muted"});
  restoringNote_->setObjectName("restoringMessage");
  restoringNote_->setAlignment(Qt::AlignCenter);
  restoringNote_->setWordWrap(true);
  restoringNote_->hide();
  restoringLayout->addSpacing(12);
  restoringLayout->addWidget(restoringNote_);
  restoringLayout->addStretch(1);
  // The other screens are built when first shown: a start shows only this one at first.
  screens_->addWidget(restoringScreen_);

  navigator.setRoot(this);
  initState();
  render();
}

Workspace::~Workspace() { dispose(); }

void Workspace::initState() {
  api_ = std::make_unique<Api>(platform_.apiBase, platform_.apiOptions);
  api_->loginAs = [this](QString organisation, QString userId) { return loginAs(organisation, userId); };
  store_ = std::make_unique<SessionStore>(platform_.vault);
  restoreSession();
  restoreOrganisation();
  if (platform_.links) {
    QPointer<Workspace> self(this);
    platform_.links->subscribe([self](const QString& link) {
      // Only the exact completion link counts; anything else, with extra text too, is ignored.
      if (!self || self->disposed_ || link != QLatin1String("orvane-lumetra://auth/complete")) return;
      if (self->pollNow_) self->pollNow_();
    });
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // The first activation is the start, not a return to the foreground.
    if (state != Qt::ApplicationActive) {
      seenInactive_ = true;
      return;
    }
    if (seenInactive_) resumed();
  });
  checkTimer_ = new QTimer(this);
  checkTimer_->setInterval(platform_.timings.checkInterval);
  connect(checkTimer_, &QTimer::timeout, this, [this] { check(); });
  checkTimer_->start();
  QTimer::singleShot(0, this, [this] { check(); });
}

void Workspace::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++signInAttempt_;
  checkTimer_->stop();
  if (pollTimer_) pollTimer_->stop();
  pollNow_ = nullptr;
  api_->close();
  organisationController_->clear();
  emailController_->clear();
  passwordController_->clear();
  disconnect(qApp, nullptr, this, nullptr);
}

void Workspace::resumed() {
  if (disposed_) return;
  if (pollNow_) pollNow_();
  check();
}

void Workspace::notice(const QString& text) {
  if (disposed_) return;
  noticeText_ = text;
  render();
}

bool Workspace::openBrowser(const QString& link) {
  QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || !(trusted(url, true, platform_.apiBase, platform_.downloadBase) ||
                          trusted(url, false, platform_.apiBase, platform_.downloadBase)))
    return false;
  return platform_.openUrl(url);
}

void Workspace::focusCardField(QLineEdit* field) {
  if (!currentUser_ && screens_->currentWidget() == signInCard_) field->setFocus();
}

QTimer* Workspace::keyringWait(std::function<void()> show) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(platform_.timings.keyringNotice);
  connect(timer, &QTimer::timeout, this, std::move(show));
  timer->start();
  return timer;
}

void Workspace::organisationEdited() {
  // Any edit of the code leaves the password step.
  passwordStep_ = false;
  passwordController_->clear();
  noticeText_.clear();
  render();
}

template <typename Screen>
Screen* Workspace::built(Screen*& screen) {
  if (!screen) {
    screen = new Screen(*this, this);
    screens_->addWidget(screen);
  }
  return screen;
}

void Workspace::dropSignedOutScreens() {
  if (!signInCard_ && !waitScreen_) return;
  // The fields are the workspace's: what they hold (the organisation code) outlives the card.
  for (QLineEdit* field : {organisationController_, emailController_, passwordController_}) {
    field->hide();
    field->setParent(this);
  }
  delete signInCard_;
  signInCard_ = nullptr;
  delete waitScreen_;
  waitScreen_ = nullptr;
}

void Workspace::render() {
  if (disposed_) return;
  // Pages above the root were opened by the identity shown so far; they must not act with the
  // session that follows it, so they close when that identity ends or changes.
  if (shownUser_ && (shownUser_ != currentUser_ || shownGeneration_ != viewGeneration_))
    navigator_->closeAllAboveRoot();
  shownUser_ = currentUser_;
  shownGeneration_ = viewGeneration_;
  QWidget* screen;
  if (!currentUser_ && restoring_) {
    screen = restoringScreen_;
  } else if (!currentUser_ && !signInLink_.isEmpty()) {
    built(waitScreen_)->render();
    screen = waitScreen_;
  } else if (!currentUser_) {
    built(signInCard_)->render();
    screen = signInCard_;
  } else {
    built(frame_)->render();
    screen = frame_;
  }
  if (frame_ && screen != frame_) frame_->clear();
  const bool changed = screens_->currentWidget() != screen;
  screens_->setCurrentWidget(screen);
  if (screen == frame_) dropSignedOutScreens();
  // Arriving at the card, the keyboard is where typing starts.
  if (changed && screen == signInCard_) (passwordStep_ ? emailController_ : organisationController_)->setFocus();
}

QCoro::Task<> Workspace::restoreOrganisation() {
  QPointer<Workspace> self(this);
  try {
    std::optional<QString> code = organisationStore_.read();
    if (!MOUNTED || !code || !organisationController_->text().isEmpty()) co_return;
    organisationController_->setText(*code);
    render();
  } catch (...) {
    // The field keeps what it holds.
  }
  co_return;
}

QCoro::Task<> Workspace::continueOrganisation() {
  QPointer<Workspace> self(this);
  if (busy_ || restoring_) co_return;
  if (passwordStep_) {
    co_await localLogin();
    co_return;
  }
  const QString code = organisationController_->text().trimmed();
  if (!OrganisationStore::valid(code)) {
    notice("Enter your organisation code.");
    co_return;
  }
  busy_ = true;
  noticeText_.clear();
  render();
  try {
    organisationStore_.save(code);
  } catch (...) {
  }
  try {
    auto options = co_await api_->request("/api/v1/auth/options?organisation=" + queryEncoded(code));
    if (!MOUNTED) co_return;
    if (!options) throw std::runtime_error("No sign-in options");
    if (flag(*options, "demo")) {
      auto grant = co_await api_->request("/api/v1/auth/demo", Json::object());
      if (!MOUNTED) co_return;
      if (!grant) throw std::runtime_error("No grant");
      co_await acceptSession(*grant);
    } else if (flag(*options, "google")) {
      if (flag(*options, "googleConfigured"))
        co_await startSso();
      else
        notice("Google sign-in is not configured yet. Contact your Orvane administrator.");
    } else if (flag(*options, "sso")) {
      co_await startSso();
    } else if (flag(*options, "passwordLogin")) {
      passwordStep_ = true;
      render();
    } else {
      notice("Organisation not found or sign-in is not configured. Check your organisation code.");
    }
  } catch (...) {
    if (MOUNTED) notice("Could not verify your organisation. Check the code and connection.");
  }
  if (MOUNTED && signInLink_.isEmpty()) {
    busy_ = false;
    render();
    // The field was disabled while busy and lost the focus: typing goes on where it left off.
    focusCardField(passwordStep_ ? emailController_ : organisationController_);
  }
}

QCoro::Task<> Workspace::localLogin() {
  QPointer<Workspace> self(this);
  const QString organisation = organisationController_->text().trimmed();
  const QString email = emailController_->text().trimmed();
  if (organisation.isEmpty() || email.isEmpty() || passwordController_->text().isEmpty()) {
    notice("Enter your organisation, email and password.");
    co_return;
  }
  busy_ = true;
  noticeText_.clear();
  // The password leaves its field before anything is sent, whatever the answer.
  QString password = passwordController_->text();
  passwordController_->clear();
  render();
  try {
    Json body = Json::object();
    body["organisation"] = organisation.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    password.fill(QChar(0));
    password.clear();
    auto grant = co_await api_->request("/api/v1/auth/login", std::move(body));
    if (!MOUNTED) co_return;
    if (!grant) throw std::runtime_error("No grant");
    co_await acceptSession(*grant);
  } catch (...) {
    if (MOUNTED) notice("Invalid credentials, password login disabled, or server unavailable.");
  }
  if (MOUNTED) {
    busy_ = false;
    render();
    focusCardField(passwordController_);
  }
}

QCoro::Task<> Workspace::startSso() {
  QPointer<Workspace> self(this);
  const QString code = organisationController_->text().trimmed();
  if (!OrganisationStore::valid(code)) {
    notice("Enter your organisation code.");
    co_return;
  }
  const int attempt = ++signInAttempt_;
  busy_ = true;
  notice("Opening your browser…");
  try {
    const QString proof = verifier();
    Json body = Json::object();
    body["organisation"] = code.toStdString();
    body["challenge"] = challenge(proof).toStdString();
    auto start = co_await api_->request("/api/v1/auth/desktop/start", std::move(body));
    if (!MOUNTED || signInAttempt_ != attempt) co_return;
    if (!start) throw std::runtime_error("No start response");
    const QString url = text(*start, "url");
    QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid()) throw std::runtime_error("Untrusted login URL");
    QUrlQuery query(parsed);
    query.removeAllQueryItems("returnTo");
    query.addQueryItem("returnTo", "native");
    parsed.setQuery(query);
    const QString link = parsed.toString(QUrl::FullyEncoded);
    if (!trusted(QUrl(link), true, platform_.apiBase, platform_.downloadBase))
      throw std::runtime_error("Untrusted login URL");
    signInLink_ = link;
    render();
    const auto deadline = platform_.now() + platform_.timings.signInDeadline;
    if (pollTimer_) pollTimer_->stop();
    Json id = start->contains("id") ? (*start)["id"] : Json();
    pollNow_ = [this, attempt, proof, id, deadline] { poll(attempt, proof, id, deadline); };
    if (!pollTimer_) {
      pollTimer_ = new QTimer(this);
      connect(pollTimer_, &QTimer::timeout, this, [this] {
        if (pollNow_) pollNow_();
      });
    }
    pollTimer_->setInterval(platform_.timings.pollInterval);
    pollTimer_->start();
    const bool opened = openBrowser(link);
    if (MOUNTED && signInAttempt_ == attempt && !currentUser_) {
      if (opened)
        notice({});
      else
        notice("Browser did not open. Use Open browser again or copy the link.");
    }
  } catch (...) {
    if (MOUNTED && signInAttempt_ == attempt) {
      cancelSignIn();
      notice("SSO is unavailable for this organisation. Check the organisation code and connection.");
    }
  }
}

QCoro::Task<> Workspace::poll(int attempt, QString proof, Json id, std::chrono::system_clock::time_point deadline) {
  QPointer<Workspace> self(this);
  if (polling_ || signInAttempt_ != attempt) co_return;
  if (platform_.now() > deadline) {
    cancelSignIn();
    notice("Sign-in expired. Please start again.");
    co_return;
  }
  polling_ = true;
  try {
    Json body = Json::object();
    body["id"] = id;
    body["verifier"] = proof.toStdString();
    auto grant = co_await api_->request("/api/v1/auth/desktop/poll", std::move(body));
    if (!MOUNTED) co_return;
    if (signInAttempt_ != attempt) {
      polling_ = false;
      co_return;
    }
    if (grant) {
      if (pollTimer_) pollTimer_->stop();
      pollNow_ = nullptr;
      co_await acceptSession(*grant);
    }
  } catch (...) {
    if (MOUNTED && signInAttempt_ == attempt) {
      cancelSignIn();
      notice("SSO failed or expired. Start a fresh sign-in.");
    }
  }
  if (MOUNTED) polling_ = false;
}

void Workspace::cancelSignIn() {
  ++signInAttempt_;
  pollNow_ = nullptr;
  if (pollTimer_) pollTimer_->stop();
  busy_ = false;
  signInLink_.clear();
  noticeText_.clear();
  render();
}

QCoro::Task<> Workspace::acceptSession(Json grant) {
  QPointer<Workspace> self(this);
  // The whole grant is checked first: a malformed one installs nothing and stores nothing.
  const QString token = grantToken(grant);
  SharedJson user = grantUser(grant);
  api_->token = token;
  QString outcome;
  // The keyring may be asking the user to unlock it in a window of its own.
  QPointer<QTimer> keyring = keyringWait([this] {
    noticeText_ = keyringWaitText;
    render();
  });
  try {
    if (!grant.contains("expiresIn") || !grant["expiresIn"].is_number_integer())
      throw std::runtime_error("The grant holds no lifetime");
    co_await store_->save(*api_->token, grant["expiresIn"].get<qint64>());
  } catch (...) {
    outcome =
        "Signed in, but your system credential vault is unavailable. This session cannot be remembered after "
        "closing the app.";
  }
  if (!MOUNTED) co_return;
  delete keyring.data();
  currentUser_ = std::move(user);
  busy_ = false;
  noticeText_ = outcome;
  signInLink_.clear();
  render();
}

QCoro::Task<> Workspace::restoreSession() {
  QPointer<Workspace> self(this);
  enum class Failure { none, expired, status, other } failure = Failure::none;
  if (platform_.shown) {
    co_await platform_.shown();
    if (!MOUNTED) co_return;
  }
  // The keyring may be asking the user to unlock it in a window of its own.
  QPointer<QTimer> keyring = keyringWait([this] { restoringNote_->show(); });
  try {
    std::optional<QString> token = co_await store_->read();
    if (!MOUNTED) co_return;
    delete keyring.data();
    restoringNote_->hide();
    api_->token = token;
    if (token) {
      auto me = co_await api_->request("/api/v1/auth/me");
      if (!MOUNTED) co_return;
      if (!me || !me->is_object()) throw std::runtime_error("No user record");
      currentUser_ = std::make_shared<Json>(std::move(*me));
      render();
    }
  } catch (const ApiException& error) {
    failure = error.statusCode == 401 ? Failure::expired : Failure::status;
  } catch (...) {
    failure = Failure::other;
  }
  if (!MOUNTED) co_return;
  delete keyring.data();
  restoringNote_->hide();
  if (failure != Failure::none) api_->token.reset();
  if (failure == Failure::expired) {
    bool cleared = true;
    // A failing vault still ends the restore, only without a message.
    try {
      co_await store_->clear();
    } catch (...) {
      cleared = false;
    }
    if (MOUNTED && cleared) notice("Session expired. Please sign in again.");
  } else if (failure == Failure::status) {
    notice("Could not restore sign-in. Check your connection and reopen the app.");
  } else if (failure == Failure::other) {
    notice("Could not restore sign-in. Check your connection and system keyring, then reopen the app.");
  }
  if (MOUNTED) {
    restoring_ = false;
    render();
  }
}

QCoro::Task<> Workspace::check() {
  QPointer<Workspace> self(this);
  if (checking_ || updating_ || restoring_ || busy_ || disposed_) co_return;
  checking_ = true;
  try {
    co_await probeSession();
    if (!MOUNTED) co_return;
    co_await offerRelease();
  } catch (...) {
    // Whatever failed, the next check tries again.
  }
  if (MOUNTED) checking_ = false;
}

QCoro::Task<> Workspace::probeSession() {
  QPointer<Workspace> self(this);
  if (!currentUser_) co_return;
  const std::optional<QString> probed = api_->token;
  qint64 status = 0;
  try {
    co_await api_->request("/api/v1/auth/me");
  } catch (const ApiException& failure) {
    status = failure.statusCode;
  }
  if (!MOUNTED) co_return;
  // Only a 401 for the token that was probed counts: a sign-in meanwhile replaced it.
  if (status != 401 || api_->token != probed) co_return;
  if (originalToken_) {
    co_await returnToOriginal();
    throw SessionReturned();
  }
  api_->token.reset();
  co_await store_->clear();
  if (!MOUNTED) co_return;
  currentUser_.reset();
  noticeText_ = "Session expired. Please sign in again.";
  render();
}

QCoro::Task<> Workspace::offerRelease() {
  QPointer<Workspace> self(this);
  if (!platform_.releases) co_return;
  const std::shared_ptr<ReleaseSource> releases = platform_.releases;
  std::optional<Json> offer = co_await releases->offer();
  if (!offer || !MOUNTED) co_return;
  const auto version = offer->find("version");
  if (version == offer->end() || !version->is_string()) throw std::runtime_error("The offer holds no version");
  const QString offered = QString::fromStdString(version->get<std::string>());
  // Each version is offered at most once per run.
  if (!newer(offered) || offered == offeredVersion_) co_return;
  const auto signedWindows = offer->find("signedWindows");
  if (signedWindows == offer->end() || signedWindows->is_null()) co_return;
  offeredVersion_ = offered;
  const Confirmation question{QStringLiteral("Orvane Lumetra ") + offered,
                              QStringLiteral("Download, verify the release signature and restart? Updates install in "
                                             "your user account without an administrator password."),
                              QStringLiteral("Install and restart"), QStringLiteral("Later"),
                              ConfirmStyle::updateOffer};
  const bool yes = co_await confirm(this, question);
  if (yes && MOUNTED) co_await update();
}

QCoro::Task<> Workspace::update() {
  QPointer<Workspace> self(this);
  if (updating_ || disposed_) co_return;
  updating_ = true;
  QPointer<UpdateDialog> dialog = new UpdateDialog(this);
  dialog->open();
  // Held by this call, so the attempt outlives a workspace that goes meanwhile.
  DesktopUpdater updater(UpdateSource{platform_.downloadBase, platform_.apiOptions.extraCaCertificates, platform_.now},
                         platform_.updates);
  const std::shared_ptr<Processes> processes = platform_.updates.processes;
  QString failure;
  try {
    dialog->setStatus(QStringLiteral("Verifying signed release and installing in your account…"));
    co_await updater.install();
    if (dialog) dialog->setStatus(QStringLiteral("Installed. Restarting Orvane Lumetra…"));
    co_await updater.restart();
    // The coordinator waits for this process to end, on screen or not.
    if (processes) processes->exitApp();
    co_return;
  } catch (const UpdateException& refused) {
    failure = QString::fromUtf8(refused.what());
  } catch (...) {
    failure = QString::fromUtf8(updateMessages::general);
  }
  if (dialog) dialog->finish();
  if (!self) co_return;
  updating_ = false;
  if (disposed_) co_return;
  // The same release is offered again by the next check.
  offeredVersion_.clear();
  notice(failure);
}

QCoro::Task<> Workspace::logout() {
  QPointer<Workspace> self(this);
  if (originalToken_) {
    if (!busy_) co_await returnToOriginal();
    co_return;
  }
  if (busy_) co_return;
  busy_ = true;
  render();
  const std::shared_ptr<Vault> vault = platform_.vault;
  bool revoked = true;
  try {
    co_await api_->request("/api/v1/auth/logout", Json::object());
  } catch (...) {
    revoked = false;
  }
  if (!MOUNTED) {
    // The window closed meanwhile: this device still forgets the session, as asked.
    try {
      SessionStore forget(vault);
      co_await forget.clear();
    } catch (...) {
    }
    co_return;
  }
  bool cleared = true;
  try {
    co_await store_->clear();
  } catch (...) {
    cleared = false;
  }
  if (!MOUNTED) co_return;
  if (!revoked && !cleared) {
    busy_ = false;
    notice(
        "The system keyring could not be cleared and server revocation failed. Reconnect and retry logout before "
        "closing the app.");
    co_return;
  }
  QString message;
  if (!revoked)
    message = "Signed out on this device. Server revocation could not be confirmed; the session expires automatically.";
  else if (!cleared)
    message = "Signed out. The server revoked this session, but the system keyring could not be cleared.";
  api_->token.reset();
  passwordController_->clear();
  emailController_->clear();
  currentUser_.reset();
  passwordStep_ = false;
  busy_ = false;
  notice(message);
}

QCoro::Task<> Workspace::loginAs(QString organisation, QString userId) {
  QPointer<Workspace> self(this);
  if (busy_ || originalToken_ || (currentUser_ && text(*currentUser_, "id") == userId))
    throw std::runtime_error("Already testing a user or cannot log in as yourself.");
  const Confirmation question{"Login As",
                              QStringLiteral("Use this user’s actual permissions? Changes you make are real. "
                                             "Logout returns to your original session."),
                              "Login As"};
  const bool yes = co_await confirm(this, question);
  if (!yes || !MOUNTED) co_return;
  busy_ = true;
  render();
  try {
    auto grant = co_await api_->request(
        "/api/v1/organisations/" + pathSegment(organisation) + "/users/" + pathSegment(userId) + "/login-as",
        Json::object());
    if (!MOUNTED) co_return;
    if (!grant) throw std::runtime_error("No grant");
    const QString token = grantToken(*grant);
    SharedJson user = grantUser(*grant);
    originalToken_ = api_->token;
    api_->token = token;
    navigator_->closeAllAboveRoot();
    currentUser_ = std::move(user);
    ++viewGeneration_;
    noticeText_.clear();
  } catch (...) {
    if (MOUNTED) {
      busy_ = false;
      render();
    }
    throw;
  }
  busy_ = false;
  render();
}

QCoro::Task<> Workspace::returnToOriginal() {
  QPointer<Workspace> self(this);
  if (!originalToken_) co_return;
  // Before the own token is back: a page opened as the impersonated user must not act with it.
  navigator_->closeAllAboveRoot();
  busy_ = true;
  render();
  try {
    co_await api_->request("/api/v1/auth/logout", Json::object());
  } catch (...) {
  }
  if (!MOUNTED) co_return;
  api_->token = originalToken_;
  enum class Failure { none, expired, status, other } failure = Failure::none;
  try {
    auto me = co_await api_->request("/api/v1/auth/me");
    if (!MOUNTED) co_return;
    if (!me) throw std::runtime_error("No user record");
    originalToken_.reset();
    currentUser_ = std::make_shared<Json>(std::move(*me));
    ++viewGeneration_;
    noticeText_.clear();
  } catch (const ApiException& error) {
    failure = error.statusCode == 401 ? Failure::expired : Failure::status;
  } catch (...) {
    failure = Failure::other;
  }
  if (!MOUNTED) co_return;
  if (failure != Failure::none) {
    api_->token.reset();
    originalToken_.reset();
    if (failure == Failure::expired) {
      try {
        co_await store_->clear();
      } catch (...) {
      }
      if (!MOUNTED) co_return;
    }
    currentUser_.reset();
    noticeText_ = failure == Failure::other
                      ? "Could not verify your original session. Reopen the app when connected to restore sign-in."
                      : "Original session is no longer available. Please sign in again.";
  }
  busy_ = false;
  render();
}

}  // namespace orvane
