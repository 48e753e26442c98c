/*
 * Builds three small dialogs: a note on the demo organisation, the instructions after a save and
 * the link for an added user. Each takes its width from widthWithin() and gives its contents 48
 * less, for the layout's 24 on either side. The demo note is a coroutine that shows and removes
 * its own dialog, while the other two are classes that leave showing to their user. Those two copy
 * their text on request and report the outcome in a label that starts hidden.
 */
#include "organisations_saved_dialog.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "main_widgets.h"
#include "organisations_users_records.h"
#include "refresh_confirm.h"

namespace orvane {

namespace {
// The width a dialog asks for, narrowed to leave a margin in a smaller window.
int widthWithin(QWidget* parent, int wanted) {
  QWidget* window = parent ? parent->window() : nullptr;
  // For a wanted 600, a window 1000 wide gives 600, one 500 wide gives 452 and one 300 wide gives
  // 280, the least a window narrows it to. Without a parent the wanted width stands.
  return window ? std::min(wanted, std::max(280, window->width() - 48)) : wanted;
}
}  // namespace

QCoro::Task<> showDemoOrganisationDialog(QWidget* parent) {
  // Guarded because the dialog is a child of parent and can be destroyed with it during the wait
  // below.
  QPointer<QDialog> dialog = new QDialog(parent);
  dialog->setObjectName("demoOrganisationDialog");
  dialog->setWindowTitle("Demo Organisation");
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  auto* title = makeLabel("Demo Organisation", {"headline"});
  title->setObjectName("demoTitle");
  layout->addWidget(title);
  auto* body = makeLabel("Read-only synthetic workspace. Sign in with organisation code demo to preview it.");
  body->setObjectName("demoText");
  body->setWordWrap(true);
  body->setFixedWidth(widthWithin(parent, 420) - 48);
  layout->addWidget(body);
  auto* close = makeButton("Close", ButtonKind::text);
  close->setObjectName("demoClose");
  layout->addWidget(close, 0, Qt::AlignRight);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  co_await showDialog(dialog);
  // Closing only hides the dialog, so without this it would stay a child of parent for as long as
  // that lives.
  if (dialog) dialog->deleteLater();
}

OrganisationSavedDialog::OrganisationSavedDialog(const QString& instructions, PageServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName("organisationSavedDialog");
  setWindowTitle("Organisation saved");
  const int width = widthWithin(parent, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  layout->addWidget(makeLabel("Organisation saved", {"headline"}));
  text_ = new QPlainTextEdit(instructions);
  text_->setObjectName("instructionsText");
  text_->setAccessibleName("Instructions");
  text_->setReadOnly(true);
  // Selectable with the mouse and the keyboard, so a part can be copied as well as the whole.
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Tab moves on to the buttons instead of staying in the text.
  text_->setTabChangesFocus(true);
  text_->setFixedWidth(width - 48);
  // As tall as the text up to a limit that keeps the dialog inside the window, then scrolling.
  QWidget* window = parent ? parent->window() : nullptr;
  // A window 500 high leaves 240 for the text after 260 for what surrounds it; one 300 high still
  // gets 120.
  const int room = window ? std::max(120, window->height() - 260) : 360;
  // Measured as wrapped at the field's width, less its padding and document margins.
  text_->ensurePolished();
  // Read after polishing, since a style sheet can change the font and the measured height depends
  // on it.
  const QFontMetrics metrics(text_->font());
  const int textWidth = width - 48 - 40;
  // The 100000 is only space to lay the text out in; the result is the height the wrapped text
  // takes.
  const int needed = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, instructions).height();
  // At least three lines, plus two to spare. With a line spacing of 20, a single line asks for 60
  // + 40 = 100 and a text 400 high for 440, which the next line cuts to 360 or to the room if that
  // is less.
  const int wanted = std::max(3 * metrics.lineSpacing(), needed) + 2 * metrics.lineSpacing();
  text_->setFixedHeight(std::min(room, std::min(360, wanted)));
  layout->addWidget(text_);
  copyError_ = makeLabel("Could not copy the instructions.", {"error"});
  copyError_->setObjectName("instructionsCopyError");
  copyError_->hide();
  layout->addWidget(copyError_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* copyButton = makeButton("Copy instructions", ButtonKind::outlined);
  copyButton->setObjectName("copyInstructions");
  // Keeps Enter from choosing this button as the dialog's default; the same goes for Done below.
  copyButton->setAutoDefault(false);
  auto* done = makeButton("Done", ButtonKind::filled);
  done->setObjectName("instructionsDone");
  done->setAutoDefault(false);
  actions->addWidget(copyButton);
  actions->addWidget(done);
  layout->addLayout(actions);
  connect(copyButton, &QPushButton::clicked, this, &OrganisationSavedDialog::copy);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

QString OrganisationSavedDialog::instructions() const { return text_->toPlainText(); }

// Copies the whole text whatever is selected. Only a failure is reported, and a later success
// hides that message again.
void OrganisationSavedDialog::copy() {
  const bool copied = services_.copyText(instructions());
  copyError_->setVisible(!copied);
}

InvitationLinkDialog::InvitationLinkDialog(const QString& link, const QString& who, PageServices services,
                                           QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName("invitationLinkDialog");
  setWindowTitle("User added");
  const int width = widthWithin(parent, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  layout->addWidget(makeLabel("User added", {"headline"}));
  auto* sentence = makeLabel(invitationSentence(who));
  sentence->setObjectName("invitationText");
  sentence->setWordWrap(true);
  sentence->setFixedWidth(width - 48);
  layout->addWidget(sentence);
  link_ = new QLineEdit(link);
  link_->setObjectName("invitationLink");
  link_->setAccessibleName("Set-password link");
  link_->setReadOnly(true);
  // Shows the start of a link too long for the field, which would otherwise be scrolled to its
  // end.
  link_->setCursorPosition(0);
  link_->setFixedWidth(width - 48);
  layout->addWidget(link_);
  copied_ = makeLabel({}, {"muted"});
  copied_->setObjectName("invitationCopied");
  copied_->setWordWrap(true);
  copied_->hide();
  layout->addWidget(copied_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* copyButton = makeButton("Copy link", ButtonKind::outlined);
  copyButton->setObjectName("copyInvitationLink");
  copyButton->setAutoDefault(false);
  auto* done = makeButton("Done", ButtonKind::filled);
  done->setObjectName("invitationDone");
  // Enter closes the dialog, as this is the default button and copying is not automatic.
  done->setDefault(true);
  actions->addWidget(copyButton);
  actions->addWidget(done);
  layout->addLayout(actions);
  connect(copyButton, &QPushButton::clicked, this, &InvitationLinkDialog::copy);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  // Otherwise the focus would begin on the link field, which comes earlier in the order.
  done->setFocus(Qt::OtherFocusReason);
}

QString InvitationLinkDialog::link() const { return link_->text(); }

// With desktop services set, the result of copyText() decides the message. Without them the
// application's clipboard is used, and having one counts as success because setText() returns
// nothing.
void InvitationLinkDialog::copy() {
  bool copied = false;
  if (services_.desktop) {
    copied = services_.copyText(link());
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(link());
    copied = true;
  }
  copied_->setText(copied ? QStringLiteral("Link copied.") : QStringLiteral("Could not copy the link."));
  // Both properties are set each time, so a success after a failure goes from error back to muted.
  // restyle() has to follow, as a changed property alone does not make Qt apply the style sheet
  // again.
  copied_->setProperty("error", !copied);
  copied_->setProperty("muted", copied);
  restyle(copied_);
  copied_->show();
}

}  // namespace orvane
