#include "main_workspace.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "main_input_idle.h"
#include "main_navigator.h"
#include "main_signed_in_frame.h"
#include "main_signin_card.h"
#include "main_widgets.h"
#include "refresh_confirm.h"
#include "windows_update_dialog.h"

namespace orvane {

Workspace::Workspace(Platform platform, Navigator& navigator) : QWidget(&navigator), navigator_(&navigator) {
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
  restoringNote_ = makeLabel("Waiting for the system keyring…", {"muted"});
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
  inputIdle_ = new InputIdle(this);
  offerIdle_ = platform.updates.offerIdle;
  offerArming_ = platform.updates.offerArming;
  session_ = std::make_unique<Session>(std::move(platform));
  Session& session = *session_;
  session.confirmLoginAs = [this](Question question) { return ask(std::move(question)); };
  session.updates().confirmInstall = [this](Question question) { return offer(std::move(question)); };
  connect(&session, &Session::changed, this, &Workspace::render);
  connect(&session, &Session::focusRequested, this, &Workspace::focusCardField);
  connect(&session, &Session::organisationRestored, this, &Workspace::organisationRestored);
  connect(&session, &Session::passwordTaken, passwordController_, &QLineEdit::clear);
  connect(&session, &Session::signedOut, this, [this] {
    passwordController_->clear();
    emailController_->clear();
  });
  connect(&session, &Session::identityEnding, navigator_, &Navigator::closeAllAboveRoot);
  connect(&session.updates(), &UpdateCheck::changed, this, &Workspace::showUpdate);
  session.start();
  render();
}

Workspace::~Workspace() {
  session_.reset();
  organisationController_->clear();
  emailController_->clear();
  passwordController_->clear();
}

QCoro::Task<bool> Workspace::ask(Question question) {
  return confirm(this, Confirmation{question.title, question.text, question.confirmLabel, question.cancelLabel});
}

QCoro::Task<bool> Workspace::offer(Question question) {
  auto* dialog = new UpdateOfferDialog(question, offerArming_, this);
  presentWhenIdle(dialog);
  return answerOf(dialog);
}

QCoro::Task<> Workspace::presentWhenIdle(UpdateOfferDialog* dialog) {
  QPointer<UpdateOfferDialog> guard(dialog);
  // Comes up in a pause of the typing, never under keys that were meant for a field.
  co_await inputIdle_->idleFor(offerIdle_);
  if (guard && !guard->answered()) guard->present();
}

void Workspace::showUpdate() {
  const UpdateCheck& updates = session_->updates();
  if (updates.updating() && !updateDialog_) {
    updateDialog_ = new UpdateDialog(this);
    updateDialog_->open();
  }
  if (!updateDialog_) return;
  if (updates.updating())
    updateDialog_->setStatus(updates.status());
  else
    updateDialog_->finish();
}

void Workspace::organisationRestored(const QString& code) {
  if (!organisationController_->text().isEmpty()) return;
  organisationController_->setText(code);
  render();
}

void Workspace::focusCardField(Session::Field field) {
  if (session_->currentUser() || screens_->currentWidget() != signInCard_) return;
  switch (field) {
    case Session::Field::organisation:
      organisationController_->setFocus();
      break;
    case Session::Field::email:
      emailController_->setFocus();
      break;
    case Session::Field::password:
      passwordController_->setFocus();
      break;
  }
}

template <typename Screen, typename... Args>
Screen* Workspace::built(Screen*& screen, Args&&... args) {
  if (!screen) {
    screen = new Screen(*session_, std::forward<Args>(args)..., this);
    screens_->addWidget(screen);
  }
  return screen;
}

void Workspace::dropSignedOutScreens() {
  if (!signInCard_ && !waitScreen_) return;
  // The fields are the workspace's: what they hold (the organisation code) outlives the card.
  for (QLineEdit* field : {organisationController_, emailController_, passwordController_}) {
    field->hide();
    // Must come before the deletes: a field still inside the card would be destroyed with it and
    // leave the workspace a dangling pointer.
    field->setParent(this);
  }
  delete signInCard_;
  signInCard_ = nullptr;
  delete waitScreen_;
  waitScreen_ = nullptr;
}

void Workspace::render() {
  if (!session_) return;
  const Session& session = *session_;
  const SharedJson& user = session.currentUser();
  // Pages above the root were opened by the identity shown so far; they must not act with the
  // session that follows it, so they close when that identity ends or changes.
  if (shownUser_ && (shownUser_ != user || shownGeneration_ != session.viewGeneration()))
    navigator_->closeAllAboveRoot();
  shownUser_ = user;
  shownGeneration_ = session.viewGeneration();
  QWidget* screen;
  if (!user && session.restoring()) {
    restoringNote_->setVisible(session.waitingForKeyring());
    screen = restoringScreen_;
  } else if (!user && !session.signInLink().isEmpty()) {
    built(waitScreen_)->render();
    screen = waitScreen_;
  } else if (!user) {
    built(signInCard_, SignInFields{organisationController_, emailController_, passwordController_})->render();
    screen = signInCard_;
  } else {
    built(frame_)->render();
    screen = frame_;
  }
  if (screen != restoringScreen_) restoringNote_->hide();
  if (frame_ && screen != frame_) frame_->clear();
  const bool changed = screens_->currentWidget() != screen;
  screens_->setCurrentWidget(screen);
  if (screen == frame_) dropSignedOutScreens();
  // Arriving at the card, the keyboard is where typing starts.
  if (changed && screen == signInCard_)
    (session.passwordStep() ? emailController_ : organisationController_)->setFocus();
}

}  // namespace orvane
