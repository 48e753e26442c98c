/*
 * Builds the two sign-in screens: a card that asks for an organisation code and then for email and
 * password, and a waiting screen with a countdown while the user signs in in the browser. Buttons
 * and the Enter key pass the request to the Session; render() reads the session's state back into
 * the widgets, so the screens make no sign-in decisions themselves. The card's icon comes from one
 * shared decode, which can be started ahead of the first card.
 */
#include "main_signin_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <future>
#include <mutex>

#include "build_settings.h"
#include "main_accessibility.h"
#include "main_form_field.h"
#include "main_shell_accessibility.h"
#include "main_spinner.h"
#include "main_widgets.h"
#include "platform_native.h"
#include "session.h"

namespace orvane {
namespace {
// Decoded once for the process, at its shown size: cards come again after each sign-out.
std::shared_future<QImage> signInIcon(std::launch how) {
  // The lock covers both the check and the assignment of decode, so two first callers cannot each
  // start a decode.
  static std::mutex mutex;
  static std::shared_future<QImage> decode;
  std::lock_guard lock(mutex);
  // Only the first caller's launch policy counts. If prepareSignInIcon came first, the decode runs
  // on another thread and a card's deferred request merely gets that same future.
  if (!decode.valid())
    decode = std::async(how, [path = assetPath("assets/orvane-app-icon.png")] {
               // Read as an image: a pixmap loaded from a file stays in the global pixmap cache at full
               // size after the card has gone.
               return QImage(path)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   .scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
             }).share();
  return decode;
}

// Centres a column of at most maxWidth in a scrollable area, as the only content of parent. Called
// while the column is still empty: under the application's style sheet every move of a built
// subtree into another parent restyles all of it, so the column's content goes in once, in place.
void centredScroll(QWidget* column, int maxWidth, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName("screenScroll");
  // The body follows the viewport's size; otherwise it would keep its own, and the stretches below
  // would have no spare room to share.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Every column shown here has its own controls: Tab goes to them, and the area follows them.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* place = new QVBoxLayout(parent);
  place->setContentsMargins(0, 0, 0, 0);
  place->addWidget(scroll);
  auto* body = new QWidget;
  body->setObjectName("screenScrollBody");
  scroll->setWidget(body);
  auto* outer = new QHBoxLayout(body);
  outer->setContentsMargins(16, 24, 16, 24);
  auto* middle = new QVBoxLayout;
  outer->addStretch(1);
  // The weight of 100 against 1 on each side gives the column nearly all the width until it
  // reaches its maximum; the sides then split what is left. A body 1000 wide has 968 inside its
  // margins, so a column of 450 gets about 259 on either side.
  outer->addLayout(middle, 100);
  outer->addStretch(1);
  // The two stretches centre the column vertically. When the window is lower than the column they
  // shrink to nothing and the area scrolls.
  middle->addStretch(1);
  middle->addWidget(column);
  middle->addStretch(1);
  column->setMaximumWidth(maxWidth);
}
}  // namespace

// Dropping the returned future does not block: the static copy still holds the shared state, and
// only the last holder of a std::async result waits for it in its destructor.
void prepareSignInIcon() { signInIcon(std::launch::async); }

SignInCard::SignInCard(Session& session, SignInFields fields, QWidget* parent)
    : QWidget(parent), session_(session), fields_(fields) {
  auto* card = new QFrame;
  card->setProperty("card", true);
  card->setObjectName("signInCard");
  centredScroll(card, 450, this);
  auto* layout = new QVBoxLayout(card);
  // Sized so that the password step with a three-line message fits a 720 pixels high window.
  layout->setContentsMargins(28, 24, 28, 20);
  layout->setSpacing(12);

  auto* icon = new QLabel;
  // The pixmap is made here, on the GUI thread, from the decoded image. get() waits for a decode
  // still under way, or runs a deferred one on the spot.
  icon->setPixmap(QPixmap::fromImage(signInIcon(std::launch::deferred).get()));
  icon->setFixedSize(80, 80);
  icon->setAccessibleName("Orvane Lumetra");
  layout->addWidget(icon, 0, Qt::AlignLeft);

  auto* heading = makeLabel("Welcome back", {"headline"});
  layout->addWidget(heading);
  auto* tagline = makeLabel("Your projects. In perspective.", {"muted"});
  layout->addWidget(tagline);
  layout->addSpacing(4);

  layout->addWidget(new FormField("Organisation code", fields_.organisation));

  // The organisation field stays outside both step widgets, so it remains visible and editable in
  // the password step, while render() swaps the steps beneath it.
  organisationStep_ = new QWidget;
  auto* orgLayout = new QVBoxLayout(organisationStep_);
  orgLayout->setContentsMargins(0, 4, 0, 0);
  continueButton_ = makeButton("Continue", ButtonKind::filled);
  continueButton_->setObjectName("continueButton");
  orgLayout->addWidget(continueButton_);
  layout->addWidget(organisationStep_);

  passwordStep_ = new QWidget;
  auto* pwLayout = new QVBoxLayout(passwordStep_);
  pwLayout->setContentsMargins(0, 0, 0, 0);
  pwLayout->setSpacing(12);
  pwLayout->addWidget(new FormField("Client email", fields_.email));
  pwLayout->addWidget(new FormField("Password", fields_.password));
  signInButton_ = makeButton("Sign in", ButtonKind::filled);
  signInButton_->setObjectName("signInButton");
  pwLayout->addWidget(signInButton_);
  layout->addWidget(passwordStep_);

  message_ = makeLabel({}, {"error"});
  setAccessibleRole(message_, QAccessible::AlertMessage);
  message_->setObjectName("signInMessage");
  message_->setWordWrap(true);
  layout->addWidget(message_);
  retryRestore_ = makeButton("Try again", ButtonKind::outlined);
  retryRestore_->setObjectName("retryRestoreButton");
  retryRestore_->setAccessibleDescription("Unlock the system keyring to restore your sign-in");
  layout->addWidget(retryRestore_, 0, Qt::AlignLeft);

  layout->addSpacing(4);
  auto* privateNote = makeLabel("A private workspace for Orvane Lumetra clients.", {"muted", "small"});
  privateNote->setWordWrap(true);
  layout->addWidget(privateNote);
  auto* links = new QHBoxLayout;
  links->setContentsMargins(0, 0, 0, 0);
  auto* privacy = makeButton("Privacy policy", ButtonKind::text);
  auto* support = makeButton("Support", ButtonKind::text);
  links->addWidget(privacy);
  links->addWidget(support);
  links->addStretch(1);
  layout->addLayout(links);
  auto* footer = makeLabel(QStringLiteral("Orvane Lumetra · %1").arg(settings::version), {"muted", "small"});
  layout->addWidget(footer);

  connect(continueButton_, &QPushButton::clicked, this, &SignInCard::submitOrganisation);
  connect(signInButton_, &QPushButton::clicked, this, &SignInCard::submitPassword);
  connect(retryRestore_, &QPushButton::clicked, this, [this] { session_.retryRestore(); });
  // The fixed pages open directly; a failure to open them is of no consequence.
  connect(privacy, &QPushButton::clicked, this, [this] { session_.platform().openUrl(QUrl(settings::privacyUrl)); });
  connect(support, &QPushButton::clicked, this, [this] { session_.platform().openUrl(QUrl(settings::supportUrl)); });

  // textEdited reports the user's typing but not setText, so filling the field from code neither
  // clears the password nor leaves the step.
  connect(fields_.organisation, &QLineEdit::textEdited, this, [this] {
    // Any edit of the code leaves the password step, the password with it.
    fields_.password->clear();
    session_.organisationEdited();
  });
  connect(fields_.organisation, &QLineEdit::returnPressed, this, [this] {
    // Enter does not go through the button, so the button's disabled state does not stop it; the
    // busy check is repeated here.
    if (!session_.busy()) submitOrganisation();
  });
  // Enter in the email field goes on to the password; Enter there signs in.
  connect(fields_.email, &QLineEdit::returnPressed, this, [this] { fields_.password->setFocus(); });
  connect(fields_.password, &QLineEdit::returnPressed, this, [this] {
    if (!session_.busy()) submitPassword();
  });
}

// Sends all three texts as they stand, untrimmed and possibly empty, although email and password
// are hidden in this step.
void SignInCard::submitOrganisation() {
  session_.continueOrganisation(fields_.organisation->text(), fields_.email->text(), fields_.password->text());
}

// Reads the organisation code again from its field rather than remembering the one from the first
// step.
void SignInCard::submitPassword() {
  session_.localLogin(fields_.organisation->text(), fields_.email->text(), fields_.password->text());
}

// Sets every state-dependent widget from the session and remembers nothing between calls, so it
// may run after any change and as often as needed. The constructor hides neither step: without one
// call before the card is shown, both would appear together.
void SignInCard::render() {
  const bool busy = session_.busy();
  const bool passwordStep = session_.passwordStep();
  // Locked while busy, so the fields keep showing what was submitted.
  for (QLineEdit* field : {fields_.organisation, fields_.email, fields_.password}) field->setEnabled(!busy);
  organisationStep_->setVisible(!passwordStep);
  passwordStep_->setVisible(passwordStep);
  continueButton_->setText(busy ? QStringLiteral("Please wait…") : QStringLiteral("Continue"));
  continueButton_->setEnabled(!busy);
  signInButton_->setEnabled(!busy);
  showAlert(message_, session_.noticeText());
  // Offered only when a locked keyring is what stands in the way, and withdrawn during an attempt
  // so that a second one cannot be started from here.
  retryRestore_->setVisible(session_.keyringLocked() && !busy);
}

BrowserWaitScreen::BrowserWaitScreen(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  auto* column = new QWidget;
  centredScroll(column, 560, this);
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(20);
  auto* spinner = new Spinner(36, 4);
  spinner->setObjectName("waitSpinner");
  layout->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* heading = makeLabel("Complete sign-in in your browser", {"headline"});
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  organisation_ = makeLabel({}, {"muted"});
  organisation_->setObjectName("waitOrganisation");
  organisation_->setAlignment(Qt::AlignCenter);
  organisation_->setWordWrap(true);
  lines->addWidget(organisation_);
  timeLeft_ = makeLabel({}, {"muted"});
  timeLeft_->setObjectName("waitTimeLeft");
  timeLeft_->setAlignment(Qt::AlignCenter);
  lines->addWidget(timeLeft_);
  layout->addLayout(lines);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* again = makeButton("Open again", ButtonKind::outlined);
  copy_ = makeButton("Copy link", ButtonKind::outlined);
  auto* cancel = makeButton("Cancel", ButtonKind::outlined);
  again->setObjectName("openAgainButton");
  copy_->setObjectName("copyLinkButton");
  cancel->setObjectName("cancelButton");
  row->addStretch(1);
  row->addWidget(again);
  row->addWidget(copy_);
  row->addWidget(cancel);
  row->addStretch(1);
  layout->addLayout(row);

  message_ = makeLabel({}, {"small"});
  setAccessibleRole(message_, QAccessible::AlertMessage);
  message_->setObjectName("waitMessage");
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  layout->addWidget(message_);

  // Only prepared here: showEvent starts it and hideEvent stops it, so a hidden screen does not
  // keep waking the event loop.
  tick_ = new QTimer(this);
  tick_->setInterval(session_.platform().timings.countdownTick);
  connect(tick_, &QTimer::timeout, this, &BrowserWaitScreen::showTimeLeft);

  // With the session as receiver, these connections end by themselves when either the button or
  // the session is destroyed.
  connect(again, &QPushButton::clicked, &session_, &Session::openSignInLinkAgain);
  connect(copy_, &QPushButton::clicked, &session_, &Session::copySignInLink);
  connect(cancel, &QPushButton::clicked, &session_, &Session::cancelSignIn);
}

void BrowserWaitScreen::render() {
  organisation_->setText(QStringLiteral("Signing in to ") + session_.signInOrganisation());
  showTimeLeft();
  // Without a browser the link is the way on: the button says what it copies and stands out.
  const bool failed = session_.browserFailed();
  copy_->setText(failed ? QStringLiteral("Copy sign-in link") : QStringLiteral("Copy link"));
  const char* kind = failed ? "filled" : "outlined";
  // A style sheet does not react by itself when a dynamic property changes, hence the restyle. The
  // comparison spares that work on the renders where the kind is the same.
  if (copy_->property("kind").toString() != QLatin1String(kind)) {
    copy_->setProperty("kind", kind);
    restyle(copy_);
  }
  showAlert(message_, session_.noticeText());
}

// Works from the deadline each time instead of counting down, so late ticks or a spell out of view
// add no error. It only updates the text; reaching zero triggers nothing here.
void BrowserWaitScreen::showTimeLeft() {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(session_.signInDeadline() - session_.platform().now());
  timeLeft_->setText(QStringLiteral("Time left: ") + timeLeftText(left));
}

void BrowserWaitScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer's first tick comes a whole interval after its start, so the text, possibly stale
  // from before, is refreshed at once.
  showTimeLeft();
  tick_->start();
}

void BrowserWaitScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  tick_->stop();
}

// Rounds up to whole seconds, so 0:00 appears only when no time is left: 1 ms gives (1 + 999) /
// 1000 = 1, shown as 0:01, and 61500 ms gives 62, shown as 1:02. A passed deadline, being
// negative, is held at 0:00. Minutes are not carried into hours: 3600000 ms reads 60:00.
QString timeLeftText(std::chrono::milliseconds left) {
  const long long seconds = left.count() <= 0 ? 0 : (left.count() + 999) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace orvane
