#include "main_signed_in_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "main.h"
#include "main_accessibility.h"
#include "main_header.h"
#include "main_navigator.h"
#include "main_reloadable.h"
#include "main_shell_accessibility.h"
#include "main_tabs.h"
#include "main_widgets.h"
#include "session.h"

namespace orvane {

SignedInFrame::SignedInFrame(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);

  banner_ = new QFrame;
  banner_->setObjectName("loginAsBanner");
  auto* bannerLayout = new QHBoxLayout(banner_);
  bannerLayout->setContentsMargins(24, 6, 16, 6);
  bannerText_ = new ElidedLabel;
  bannerText_->setObjectName("loginAsText");
  QFont bannerFont = bannerText_->font();
  bannerFont.setBold(true);
  bannerText_->setFont(bannerFont);
  bannerLayout->addWidget(bannerText_, 1);
  returnButton_ = makeButton("Return to my account", ButtonKind::text);
  returnButton_->setObjectName("returnButton");
  bannerLayout->addWidget(returnButton_);
  connect(returnButton_, &QPushButton::clicked, this, [this] { session_.logout(); });

  message_ = makeLabel({});
  setAccessibleRole(message_, QAccessible::AlertMessage);
  message_->setObjectName("messageLine");
  message_->setWordWrap(true);
  message_->setContentsMargins(24, 10, 24, 10);

  offline_ = makeLabel({});
  setAccessibleRole(offline_, QAccessible::AlertMessage);
  offline_->setText("You are offline. The workspace reloads when the connection is back.");
  offline_->setObjectName("offlineLine");
  offline_->setWordWrap(true);
  offline_->setContentsMargins(24, 10, 24, 10);
  offline_->setVisible(!session_.api().reachable());
  connect(&session_.api(), &Api::reachabilityChanged, this, &SignedInFrame::reachabilityChanged);

  auto* tabBand = new QFrame;
  tabBand->setObjectName("tabBarBand");
  // The bar itself is read by the tab it shows.
  tabBand->setAccessibleName("Sections");
  auto* tabLayout = new QHBoxLayout(tabBand);
  tabLayout->setContentsMargins(12, 0, 12, 0);
  tabBar_ = new QTabBar;
  tabBar_->setObjectName("tabBar");
  tabBar_->setExpanding(false);
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setDrawBase(false);
  tabBar_->setElideMode(Qt::ElideNone);
  // Reached with the keyboard, not taken by a click: the focus frame then shows only when useful.
  tabBar_->setFocusPolicy(Qt::TabFocus);
  // The bar takes the band's width; its tabs stay at the start and scroll only when they must.
  tabLayout->addWidget(tabBar_, 1);
  connect(tabBar_, &QTabBar::currentChanged, this, &SignedInFrame::showTab);
  // Ctrl+1, Ctrl+2, ... choose the tabs, one key for each there may be, also from a full page
  // above the frame. The frame is hidden then, and a hidden widget's shortcuts do not fire: the
  // keys belong to the navigator, which is always shown.
  Navigator* navigator = navigatorOf(parent);
  const int keys = std::min(static_cast<int>(signedInTabs().size()), 9);
  for (int index = 0; index < keys; ++index) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)),
                                   navigator ? static_cast<QWidget*>(navigator) : this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, index] { chooseTab(index); });
    tabKeys_.push_back(shortcut);
  }

  pageArea_ = new QWidget;
  auto* pageLayout = new QVBoxLayout(pageArea_);
  pageLayout->setContentsMargins(0, 0, 0, 0);

  // The header is inserted at index 0 when it is built.
  layout_->addWidget(banner_);
  layout_->addWidget(offline_);
  layout_->addWidget(message_);
  layout_->addWidget(tabBand);
  layout_->addWidget(pageArea_, 1);
}

SignedInFrame::~SignedInFrame() {
  for (const QPointer<QShortcut>& shortcut : tabKeys_) delete shortcut.data();
}

QCoro::Task<> SignedInFrame::chooseTab(int index) {
  QPointer<SignedInFrame> self(this);
  if (!session_.currentUser() || index >= tabBar_->count()) co_return;
  Navigator* navigator = navigatorOf(this);
  if (navigator && navigator->depth() > 0) {
    // The pages above go first; one with unsaved changes asks, and keeping it keeps them all.
    const bool closed = co_await navigator->requestPopAll();
    if (!self || !closed || !session_.currentUser() || index >= tabBar_->count()) co_return;
  } else if (!isVisible()) {
    co_return;
  }
  tabBar_->setCurrentIndex(index);
}

void SignedInFrame::clear() {
  delete header_;
  header_ = nullptr;
  delete page_;
  page_ = nullptr;
  builtFor_ = nullptr;
  builtGeneration_ = -1;
}

void SignedInFrame::render() {
  const SharedJson& user = session_.currentUser();
  if (!user) return;
  if (builtFor_ != user.get() || builtGeneration_ != session_.viewGeneration()) {
    // Another identity or view generation: header, tab controller and pages are made afresh.
    delete header_;
    header_ = new OrvaneHeader(
        user, [this] { session_.logout(); }, session_.api(), session_.platform().notifications);
    layout_->insertWidget(0, header_);
    // Screen readers read the frame in the order of its children, where a new one comes last; the
    // header is read first, as it is drawn. Nothing overlaps it, so the stacking this sets is moot.
    header_->lower();
    delete page_;
    page_ = nullptr;
    tabs_ = tabsFor(*user);
    QSignalBlocker block(tabBar_);
    while (tabBar_->count() > 0) tabBar_->removeTab(0);
    for (const Tab* tab : tabs_) tabBar_->addTab(tab->label);
    tabBar_->setCurrentIndex(0);
    // A tab bar that is not shown yet skips telling its layout that it grew.
    tabBar_->updateGeometry();
    builtFor_ = user.get();
    builtGeneration_ = session_.viewGeneration();
    showTab(0);
    orderTabStops();
  }
  const bool impersonating = session_.impersonating();
  banner_->setVisible(impersonating);
  if (impersonating)
    bannerText_->setText("Login As: " + text(*user, "displayName") + QStringLiteral(" · ") + text(*user, "role"));
  returnButton_->setEnabled(!session_.busy());
  showAlert(message_, session_.noticeText());
}

void SignedInFrame::orderTabStops() {
  // A widget that joins the window goes to the end of its focus chain, so the header built now
  // would come after the tab bar. Its last stop is put back before the banner's button and the
  // tab bar; the page, made after it, follows them.
  QWidget* last = nullptr;
  for (QWidget* w = header_->nextInFocusChain(); header_->isAncestorOf(w); w = w->nextInFocusChain())
    if (w->focusPolicy() != Qt::NoFocus) last = w;
  if (!last) return;
  QWidget::setTabOrder(last, returnButton_);
  QWidget::setTabOrder(returnButton_, tabBar_);
}

void SignedInFrame::reachabilityChanged(bool reachable) {
  const bool appears = !reachable && offline_->isHidden();
  offline_->setVisible(!reachable);
  if (appears) announceAlert(offline_);
  if (!reachable || !session_.currentUser()) return;
  if (Navigator* navigator = navigatorOf(this))
    navigator->refreshShown();
  else if (auto* page = qobject_cast<Reloadable*>(page_))
    page->reload();
}

void SignedInFrame::showTab(int index) {
  // Pages are not kept alive: the one that leaves view goes, the chosen one is made and loads.
  delete page_;
  page_ = nullptr;
  const SharedJson& user = session_.currentUser();
  if (!user) return;
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  const TabContext context{
      session_.api(), user, pageServices(session_.platform()),
      [desktop = session_.platform().desktop](const QUrl& url) { return desktop && desktop->openUrl(url); }};
  page_ = tabs_[static_cast<std::size_t>(index)]->make(context);
  pageArea_->layout()->addWidget(page_);
}

}  // namespace orvane
