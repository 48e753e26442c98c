/*
 * Puts a closing bar on full pages and gives loading pages their cycle of request, state and
 * drawing. load() sets the state, changed() raises a counter for it, and render() builds the body
 * again only when that counter differs from the one last drawn. The refresh button, "Retry" and
 * the pull gesture all run the same load(). A subclass calls placeBody() before the first load,
 * since without it render() updates only what surrounds the body.
 */
#include "main_page_frame.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "refresh_area.h"

namespace orvane {

TitleBar::TitleBar(QWidget* page, const std::vector<QWidget*>& actions) : page_(page) {
  setObjectName("titleBar");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 16, 8);
  layout->setSpacing(4);
  auto* back = makeIconButton(IconName::arrowBack, "Back");
  back->setObjectName("backButton");
  connect(back, &QToolButton::clicked, this, &TitleBar::back);
  layout->addWidget(back);
  layout->addSpacing(8);
  title_ = new ElidedLabel;
  title_->setObjectName("pageTitle");
  title_->setProperty("titleLarge", true);
  layout->addWidget(title_, 1);
  for (QWidget* action : actions) layout->addWidget(action);
  // The keys a desktop user goes back with; only the page on top is shown, so only its keys act.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    auto* shortcut = new QShortcut(keys, page);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &TitleBar::back);
  }
}

void TitleBar::setTitle(const QString& title) { title_->setText(title); }

void TitleBar::back() {
  // Passes the function itself, not its value, so the result is read when the page may go. Without
  // a navigator nothing happens.
  if (Navigator* navigator = navigatorOf(page_)) navigator->requestPop(page_, result_);
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& message) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new TitleBar(this);
  bar->setTitle(title);
  layout->addWidget(bar);
  layout->addWidget(centredText(message, "placeholderText"), 1);
}

// Starts no load: virtual calls made here would not reach the subclass.
LoadingPage::LoadingPage(Api& api, QString name, QString failure, QWidget* parent)
    : QWidget(parent), api_(api), name_(std::move(name)), failure_(std::move(failure)) {}

void LoadingPage::placeBody(QBoxLayout* layout, int index, int stretch) {
  bodyLayout_ = layout;
  bodyIndex_ = index;
  bodyStretch_ = stretch;
}

void LoadingPage::changed() {
  ++state_;
  render();
}

QCoro::Task<> LoadingPage::load() {
  QPointer<LoadingPage> self(this);
  // With two quick loads the first holds 1 and the counter is 2, so the first leaves at its next
  // check without touching the newer one's state.
  const int mine = ++loadCounter_;
  error_.clear();
  loaded_ = false;
  forget();
  changed();
  try {
    std::optional<Json> answer = co_await api_.request(requestPath());
    // self is tested first, because loadCounter_ is gone with a deleted page. Each co_await needs
    // this check after it.
    if (!self || mine != loadCounter_) co_return;
    if (!answer || !answer->is_object()) throw ApiFormatError("The answer is not a record");
    co_await receive(*answer);
    if (!self || mine != loadCounter_) co_return;
    loaded_ = true;
  } catch (...) {
    if (!self || mine != loadCounter_) co_return;
    // receive() may have applied part of the answer before it threw.
    forget();
    // Must not be empty: buildBody() tells a failure from a load under way by this text alone.
    error_ = failure_;
  }
  changed();
  emit loadEnded();
}

QToolButton* LoadingPage::refreshButton(const QString& tooltip) {
  refresh_ = makeIconButton(IconName::refresh, tooltip);
  refresh_->setObjectName("refreshButton");
  connect(refresh_, &QToolButton::clicked, this, [this] { load(); });
  return refresh_;
}

QWidget* LoadingPage::titleRow(const QString& title, const std::vector<QWidget*>& actions) {
  auto* header = new QWidget;
  auto* flow = new FlowLayout(12, 12, header);
  flow->setJustified(true);
  flow->addWidget(makeLabel(title, {"headline"}));
  auto* group = new QWidget;
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  for (QWidget* action : actions) row->addWidget(action);
  flow->addWidget(group);
  return header;
}

void LoadingPage::setPullableContent(QWidget* content) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new RefreshArea([this] { return load(); }, content));
}

void LoadingPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A flip leaves state_ alone, so the body widget is kept and only renderChrome() and the refresh
  // button follow the new layout.
  if (mobileLayout(this) != mobile_) render();
}

void LoadingPage::render() {
  mobile_ = mobileLayout(this);
  renderChrome(mobile_);
  if (refresh_) refresh_->setVisible(!mobile_);
  // rendered_ starts at -1 and state_ at 0, so the first render with a placed body always builds
  // it.
  if (rendered_ == state_ || !bodyLayout_) return;
  rendered_ = state_;
  // The old body goes first, so the index names the same place every time.
  delete body_;
  body_ = buildBody();
  bodyLayout_->insertWidget(bodyIndex_, body_, bodyStretch_);
  // Shown at once rather than on the next turn of the event loop, like the rest of the page.
  body_->show();
}

QWidget* LoadingPage::buildBody() {
  if (error_.isEmpty() && loaded_) return buildContent();
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!error_.isEmpty()) {
    // Named variables keep the bytes alive while errorRow() reads the pointers; a name of "orders"
    // gives "ordersError".
    const QByteArray label = (name_ + "Error").toUtf8();
    const QByteArray retry = (name_ + "Retry").toUtf8();
    layout->addWidget(errorRow(error_, label.constData(), retry.constData(), this, [this] { load(); }));
    layout->addStretch(1);
  } else {
    layout->addWidget(centredSpinner((name_ + "Loading").toUtf8().constData()), 1);
  }
  return body;
}

}  // namespace orvane
