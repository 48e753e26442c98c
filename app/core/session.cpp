#include "session.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include "main_event_trace.h"
#include "notification_platform_native_preference.h"
#include "platform_services.h"

namespace orvane {
namespace {
// A result that arrives after the session has gone, or while it is being torn down, is dropped.
bool mounted(const QPointer<Session>& self, const bool& disposed) { return self && !disposed; }

QString queryEncoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

const char* const keyringWaitText = "Waiting for the system keyring…";

// Ends a check early: the probe returned to the own session instead.
struct SessionReturned {};

QString grantToken(const Json& grant) {
  if (!grant.is_object() || !grant.contains("token") || !grant["token"].is_string())
    throw std::runtime_error("The grant holds no token");
  return QString::fromStdString(grant["token"].get<std::string>());
}

// A user record whose texts are of another type is malformed: signing in with it would show
// empty texts and key the inbox by nothing. A missing member is allowed and reads as absent.
bool wellFormedUser(const Json& user) {
  if (!user.is_object()) return false;
  for (const char* key : {"id", "displayName", "role", "organisation", "organisationName", "organisationType"}) {
    const auto it = user.find(key);
    if (it != user.end() && !it->is_string()) return false;
  }
  return true;
}

SharedJson grantUser(const Json& grant) {
  if (!grant.contains("user") || !wellFormedUser(grant["user"])) throw std::runtime_error("The grant holds no user");
  return std::make_shared<Json>(grant["user"]);
}

// What the user typed for a password, wiped where it is held.
void wipe(QString& password) {
  password.fill(QChar(0));
  password.clear();
}
}  // namespace

#define MOUNTED mounted(self, disposed_)

Session::Session(Platform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), organisationStore_(platform_.preferences) {
  // Desktop delivery that the user turned on stays on in the next run.
  platform_.notifications = rememberedDelivery(std::move(platform_.notifications), platform_.preferences);
  api_ = std::make_unique<Api>(platform_.apiBase, platform_.apiOptions);
  api_->loginAs = [this](QString organisation, QString userId, QString displayName) {
    return loginAs(organisation, userId, displayName);
  };
  store_ = std::make_unique<SessionStore>(platform_.vault);
  updates_ = new UpdateCheck(platform_, this);
  connect(updates_, &UpdateCheck::failed, this, &Session::notice);
}

Session::~Session() { dispose(); }

void Session::start() {
  restoreSession();
  restoreOrganisation();
  if (platform_.links) {
    QPointer<Session> self(this);
    platform_.links->subscribe([self](const QString& link) {
      // Only the exact completion link counts; anything else, with extra text too, is ignored.
      if (!self || self->disposed_ || link != QLatin1String("orvane-lumetra://auth/complete")) return;
      if (self->pollNow_) self->pollNow_();
    });
  }
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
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

void Session::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++signInAttempt_;
  if (checkTimer_) checkTimer_->stop();
  if (pollTimer_) pollTimer_->stop();
  pollNow_ = nullptr;
  api_->close();
  if (auto* application = QCoreApplication::instance()) disconnect(application, nullptr, this, nullptr);
}

void Session::resumed() {
  if (disposed_) return;
  if (pollNow_) pollNow_();
  check();
}

void Session::notice(const QString& text) {
  if (disposed_) return;
  noticeText_ = text;
  emit changed();
}

bool Session::openBrowser(const QString& link) {
  QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || !(trusted(url, true, platform_.apiBase, platform_.downloadBase) ||
                          trusted(url, false, platform_.apiBase, platform_.downloadBase)))
    return false;
  return platform_.openUrl(url);
}

void Session::openSignInLinkAgain() {
  browserFailed_ = !openBrowser(signInLink_);
  if (browserFailed_)
    notice("Could not open browser. Copy the sign-in link instead.");
  else
    emit changed();
}

void Session::copySignInLink() {
  if (platform_.copyText(signInLink_))
    notice("Sign-in link copied.");
  else
    notice("Could not copy the link. Try opening the browser again.");
}

QTimer* Session::restoreKeyringWait() {
  return keyringWait([this] {
    waitingForKeyring_ = true;
    emit changed();
  });
}

QTimer* Session::keyringWait(std::function<void()> show) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(platform_.timings.keyringNotice);
  connect(timer, &QTimer::timeout, this, std::move(show));
  timer->start();
  return timer;
}

void Session::organisationEdited() {
  // Any edit of the code leaves the password step.
  passwordStep_ = false;
  noticeText_.clear();
  emit changed();
}

QCoro::Task<> Session::restoreOrganisation() {
  QPointer<Session> self(this);
  try {
    std::optional<QString> code = organisationStore_.read();
    if (!MOUNTED || !code) co_return;
    emit organisationRestored(*code);
  } catch (...) {
    // The field keeps what it holds.
  }
  co_return;
}

QCoro::Task<> Session::continueOrganisation(QString code, QString email, QString password) {
  QPointer<Session> self(this);
  if (busy_ || restoring_) {
    wipe(password);
    co_return;
  }
  if (passwordStep_) {
    co_await localLogin(std::move(code), std::move(email), std::move(password));
    co_return;
  }
  wipe(password);
  code = code.trimmed();
  if (!OrganisationStore::valid(code)) {
    notice("Enter your organisation code.");
    co_return;
  }
  busy_ = true;
  noticeText_.clear();
  emit changed();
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
        co_await startSso(code);
      else
        notice("Google sign-in is not configured yet. Contact your Orvane administrator.");
    } else if (flag(*options, "sso")) {
      co_await startSso(code);
    } else if (flag(*options, "passwordLogin")) {
      passwordStep_ = true;
      emit changed();
    } else {
      notice("Organisation not found or sign-in is not configured. Check your organisation code.");
    }
  } catch (...) {
    if (MOUNTED) notice("Could not verify your organisation. Check the code and connection.");
  }
  if (MOUNTED && signInLink_.isEmpty()) {
    busy_ = false;
    emit changed();
    // The field was disabled while busy and lost the focus: typing goes on where it left off.
    emit focusRequested(passwordStep_ ? Field::email : Field::organisation);
  }
}

QCoro::Task<> Session::localLogin(QString organisation, QString email, QString password) {
  QPointer<Session> self(this);
  organisation = organisation.trimmed();
  email = email.trimmed();
  if (organisation.isEmpty() || email.isEmpty() || password.isEmpty()) {
    wipe(password);
    notice("Enter your organisation, email and password.");
    co_return;
  }
  busy_ = true;
  noticeText_.clear();
  // The password leaves its field before anything is sent, whatever the answer.
  emit passwordTaken();
  emit changed();
  try {
    Json body = Json::object();
    body["organisation"] = organisation.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    wipe(password);
    auto grant = co_await api_->request("/api/v1/auth/login", std::move(body));
    if (!MOUNTED) co_return;
    if (!grant) throw std::runtime_error("No grant");
    co_await acceptSession(*grant);
  } catch (...) {
    if (MOUNTED) notice("Invalid credentials, password login disabled, or server unavailable.");
  }
  if (MOUNTED) {
    busy_ = false;
    emit changed();
    emit focusRequested(Field::password);
  }
}

QCoro::Task<> Session::startSso(QString code) {
  QPointer<Session> self(this);
  code = code.trimmed();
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
    const auto deadline = platform_.now() + platform_.timings.signInDeadline;
    signInLink_ = link;
    signInOrganisation_ = code;
    signInDeadline_ = deadline;
    browserFailed_ = false;
    emit changed();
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
      browserFailed_ = !opened;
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

QCoro::Task<> Session::poll(int attempt, QString proof, Json id, std::chrono::system_clock::time_point deadline) {
  QPointer<Session> self(this);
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

void Session::cancelSignIn() {
  ++signInAttempt_;
  pollNow_ = nullptr;
  if (pollTimer_) pollTimer_->stop();
  busy_ = false;
  signInLink_.clear();
  noticeText_.clear();
  emit changed();
}

QCoro::Task<> Session::acceptSession(Json grant) {
  QPointer<Session> self(this);
  // The whole grant is checked first: a malformed one installs nothing and stores nothing.
  const QString token = grantToken(grant);
  SharedJson user = grantUser(grant);
  api_->token = token;
  QString outcome;
  // The keyring may be asking the user to unlock it in a window of its own.
  QPointer<QTimer> keyring = keyringWait([this] {
    noticeText_ = keyringWaitText;
    emit changed();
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
  keyringLocked_ = false;
  busy_ = false;
  noticeText_ = outcome;
  signInLink_.clear();
  emit changed();
}

QCoro::Task<> Session::restoreSession() {
  QPointer<Session> self(this);
  // The look-up never prompts, so it runs while the window is built: with no record the first
  // frame can already be the sign-in card. Only a read that may show the keyring's unlock waits
  // for the window, so that no prompt comes up before it.
  startupMark(QStringLiteral("vault asked"));
  // A keyring daemon slow to answer even this keeps the user waiting as well.
  QPointer<QTimer> keyring = restoreKeyringWait();
  SessionStore::Peeked peeked = co_await store_->peek();
  if (!MOUNTED) co_return;
  delete keyring.data();
  if (!peeked.known && platform_.shown) {
    co_await platform_.shown();
    if (!MOUNTED) co_return;
  }
  co_await restoreStored(std::move(peeked));
}

QCoro::Task<> Session::retryRestore() {
  if (!keyringLocked_ || restoring_ || busy_ || currentUser_ || disposed_) co_return;
  keyringLocked_ = false;
  restoring_ = true;
  noticeText_.clear();
  emit changed();
  co_await restoreStored();
}

QCoro::Task<> Session::restoreStored(SessionStore::Peeked peeked) {
  QPointer<Session> self(this);
  enum class Failure { none, expired, status, locked, other } failure = Failure::none;
  // The keyring may be asking the user to unlock it in a window of its own.
  QPointer<QTimer> keyring = restoreKeyringWait();
  const auto keyringAnswered = [this, &keyring] {
    delete keyring.data();
    waitingForKeyring_ = false;
  };
  try {
    std::optional<QString> token = std::move(peeked.token);
    if (!peeked.known) {
      startupMark(QStringLiteral("vault unlock asked"));
      token = co_await store_->read();
      if (!MOUNTED) co_return;
    }
    startupMark(QStringLiteral("vault read"));
    keyringAnswered();
    api_->token = token;
    if (token) {
      // The first tab's list goes out beside the check of the session, which it would otherwise
      // wait for: the dashboard takes the answer when the frame comes up.
      api_->prefetch(QStringLiteral("/api/v1/projects"));
      const auto asked = std::chrono::steady_clock::now();
      auto me = co_await api_->request("/api/v1/auth/me");
      if (!MOUNTED) co_return;
      if (!me || !wellFormedUser(*me)) throw std::runtime_error("No user record");
      // A list that comes about as soon as the session check did is shown in the frame's first
      // screen, instead of a loading one before it; a slower one loads in the frame.
      co_await api_->prefetchArrival(
          std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked));
      if (!MOUNTED) co_return;
      currentUser_ = std::make_shared<Json>(std::move(*me));
      emit changed();
      startupMark(QStringLiteral("restored user shown"));
    }
  } catch (const ApiException& error) {
    failure = error.statusCode == 401 ? Failure::expired : Failure::status;
  } catch (const VaultLocked&) {
    failure = Failure::locked;
  } catch (...) {
    failure = Failure::other;
  }
  if (!MOUNTED) co_return;
  keyringAnswered();
  // Taken by now if the dashboard came up; a list for a session that did not is never shown.
  api_->dropPrefetched();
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
  } else if (failure == Failure::other || failure == Failure::locked) {
    // A dismissed unlock keeps the record: the user may still open the keyring from here.
    keyringLocked_ = failure == Failure::locked;
    notice("Could not restore sign-in. Check your connection and system keyring, then reopen the app.");
  }
  if (MOUNTED) {
    restoring_ = false;
    emit changed();
    startupMark(QStringLiteral("restored and shown"));
  }
}

QCoro::Task<> Session::check() {
  QPointer<Session> self(this);
  if (checking_ || updates_->updating() || restoring_ || busy_ || disposed_) co_return;
  checking_ = true;
  try {
    co_await probeSession();
    if (!MOUNTED) co_return;
    co_await updates_->offerRelease();
  } catch (...) {
    // Whatever failed, the next check tries again.
  }
  if (MOUNTED) checking_ = false;
}

QCoro::Task<> Session::probeSession() {
  QPointer<Session> self(this);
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
  emit changed();
}

QCoro::Task<> Session::logout() {
  QPointer<Session> self(this);
  if (originalToken_) {
    if (!busy_) co_await returnToOriginal();
    co_return;
  }
  if (busy_) co_return;
  busy_ = true;
  emit changed();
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
  emit signedOut();
  currentUser_.reset();
  passwordStep_ = false;
  busy_ = false;
  notice(message);
}

QCoro::Task<> Session::loginAs(QString organisation, QString userId, QString displayName) {
  QPointer<Session> self(this);
  if (busy_ || originalToken_ || (currentUser_ && text(*currentUser_, "id") == userId))
    throw std::runtime_error("Already testing a user or cannot log in as yourself.");
  const QString name = displayName.trimmed();
  const Question question{name.isEmpty() ? QStringLiteral("Login As") : QStringLiteral("Log in as ") + name + u'?',
                          QStringLiteral("Use this user’s actual permissions? Changes you make are real. "
                                         "Logout returns to your original session."),
                          "Login As"};
  bool yes = false;
  if (confirmLoginAs) yes = co_await confirmLoginAs(question);
  if (!yes || !MOUNTED) co_return;
  busy_ = true;
  emit changed();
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
    emit identityEnding();
    currentUser_ = std::move(user);
    ++viewGeneration_;
    noticeText_.clear();
  } catch (...) {
    if (MOUNTED) {
      busy_ = false;
      emit changed();
    }
    throw;
  }
  busy_ = false;
  emit changed();
}

QCoro::Task<> Session::returnToOriginal() {
  QPointer<Session> self(this);
  if (!originalToken_) co_return;
  // Before the own token is back: what was opened as the impersonated user must not act with it.
  emit identityEnding();
  busy_ = true;
  emit changed();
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
    if (!me || !wellFormedUser(*me)) throw std::runtime_error("No user record");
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
  emit changed();
}

}  // namespace orvane
