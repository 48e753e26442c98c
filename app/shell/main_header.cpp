#include "main_header.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "main_accessibility.h"
#include "main_icons.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "notifications_bell.h"

namespace orvane {
namespace {
// Its face is a layout of labels, which QToolButton's own size hint knows nothing of.
class UserMenuButton : public QToolButton {
 public:
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QToolButton::minimumSizeHint(); }
};
}  // namespace

Wordmark::Wordmark(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName("Orvane Lumetra");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void Wordmark::setCompact(bool compact) {
  if (compact_ == compact) return;
  compact_ = compact;
  setFixedSize(sizeHint());
  update();
}

QSize Wordmark::sizeHint() const { return compact_ ? QSize(72, 26) : QSize(90, 33); }

void Wordmark::paintEvent(QPaintEvent*) {
  const char* asset = activeTheme().dark() ? "assets/orvane-logo-for-dark-background.svg"
                                           : "assets/orvane-logo-for-light-background.svg";
  QSvgRenderer renderer(assetPath(asset));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // 90 x 32.5 (72 x 26 compact) logical pixels, the drawing's aspect kept.
  QRectF target(0, 0, compact_ ? 72.0 : 90.0, compact_ ? 26.0 : 32.5);
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  renderer.render(&painter, target);
}

OrvaneHeader::OrvaneHeader(SharedJson user, std::function<void()> onLogout, Api& api,
                           NotificationPlatformFactory notifications, QWidget* parent)
    : QWidget(parent), user_(std::move(user)), onLogout_(std::move(onLogout)) {
  setObjectName("orvaneHeader");
  setAccessibleName("Header");
  setAttribute(Qt::WA_StyledBackground);
  auto* band = new QHBoxLayout(this);
  band->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame;
  frame->setObjectName("header");
  band->addWidget(frame);

  layout_ = new QHBoxLayout(frame);
  wordmark_ = new Wordmark(false);
  layout_->addWidget(wordmark_, 0, Qt::AlignVCenter);

  menuButton_ = new UserMenuButton;
  menuButton_->setObjectName("userMenuButton");
  menuButton_->setToolTip("User menu");
  // Says whose menu it is, as its face does.
  const QString displayName = text(*user_, "displayName");
  menuButton_->setAccessibleName(displayName.isEmpty() ? QStringLiteral("User menu")
                                                       : QStringLiteral("User menu, ") + displayName);
  menuButton_->setAccessibleDescription(text(*user_, "organisationName"));
  // As wide as its face, never wider; it gives way down to the arrow when the header is narrow.
  menuButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  menuButton_->setCursor(Qt::PointingHandCursor);
  auto* face = new QVBoxLayout(menuButton_);
  face->setContentsMargins(8, 4, 8, 4);
  face->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(2);
  // Preferred rather than the labels' Ignored, so that the face's size hint counts the texts; their
  // minimum stays 0 wide, so they elide instead of pushing the header wider.
  name_ = new ElidedLabel(text(*user_, "displayName"));
  name_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  arrow_ = new IconLabel(icon(IconName::arrowDown, ThemeColour::brand), 20);
  top->addWidget(name_, 1);
  top->addWidget(arrow_);
  face->addLayout(top);
  organisation_ = new ElidedLabel(text(*user_, "organisationName"));
  organisation_->setProperty("muted", true);
  organisation_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  organisation_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  face->addWidget(organisation_);
  for (QLabel* label : {name_, arrow_, organisation_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Opened with popup() from the click rather than as the button's own menu, which would run it in
  // a nested event loop and place it at the button's left edge.
  menu_ = new QMenu(menuButton_);
  menu_->setObjectName("userMenu");
  menu_->setAccessibleName("User menu");
  QAction* logout = menu_->addAction(icon(IconName::logout, ThemeColour::brand), "Logout");
  logout->setData("logout");
  QFont bold = logout->font();
  bold.setBold(true);
  logout->setFont(bold);
  connect(logout, &QAction::triggered, this, [this] {
    if (onLogout_) onLogout_();
  });
  connect(menuButton_, &QToolButton::clicked, this, &OrvaneHeader::openUserMenu);
  layout_->addStretch(1);
  layout_->addWidget(menuButton_);

  if (text(*user_, "organisation") != "demo") {
    // Keyed by the user's id: another user gets a new inbox (and a new bell), built with the header.
    // Made after the frame, so the bell in it goes before the inbox it shows.
    InboxOptions options;
    options.platform = std::move(notifications);
    auto* inbox = new NotificationsInbox(api, text(*user_, "id"), std::move(options), this);
    auto* bell = new NotificationBell(*inbox);
    layout_->addWidget(bell, 0, Qt::AlignVCenter);
  }
  applySizes();
}

void OrvaneHeader::openUserMenu() {
  const QSize size = menu_->sizeHint();
  menu_->popup(menuButton_->mapToGlobal(QPoint(menuButton_->width() - size.width(), menuButton_->height())));
}

void OrvaneHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bool compact = compactFor(event->size().width());
  if (compact != compact_) {
    compact_ = compact;
    applySizes();
  }
}

void OrvaneHeader::applySizes() {
  layout_->setContentsMargins(compact_ ? 12 : 24, compact_ ? 8 : 12, compact_ ? 12 : 24, compact_ ? 8 : 12);
  wordmark_->setCompact(compact_);
  QFont nameFont = name_->font();
  nameFont.setPixelSize(compact_ ? 13 : 15);
  nameFont.setBold(true);
  name_->setFont(nameFont);
  const int arrowSize = compact_ ? 18 : 20;
  arrow_->setFixedSize(arrowSize, arrowSize);
  QFont orgFont = organisation_->font();
  orgFont.setPixelSize(compact_ ? 11 : 12);
  organisation_->setFont(orgFont);
}

}  // namespace orvane
