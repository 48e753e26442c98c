/*
 * Builds one clickable row per organisation record up front and from then on only hides or shows
 * those rows, so rows_[i] stands for options_[i] as long as the dialog lives. A change of the
 * search text runs filter(), which also decides whether the note about no results appears. A click
 * hands the row's index to choose(), which copies the record into chosen_ and then accepts. The
 * opener reads chosen() after the dialog has ended and finds it empty if nothing was picked.
 */
#include "projects_client_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "projects_records.h"

namespace orvane {

// A null pointer is replaced by an empty array, so the other methods dereference options_ without
// a check.
ClientOrganisationDialog::ClientOrganisationDialog(std::shared_ptr<const Json> options, QWidget* parent)
    : QDialog(parent), options_(options ? std::move(options) : std::make_shared<const Json>(Json::array())) {
  setObjectName("clientDialog");
  setWindowTitle("Client Organisation");
  // A popup closes on a click outside it, which is how this choice is dismissed; it keeps the
  // keyboard while open, like a modal dialog.
  setWindowFlags(Qt::Popup);
  setFixedSize(480, 400);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(0);
  layout->addWidget(makeLabel("Client Organisation", {"headline"}));
  layout->addSpacing(16);

  search_ = new QLineEdit;
  search_->setObjectName("clientSearch");
  search_->setPlaceholderText("Search organisations");
  search_->setAccessibleName("Search organisations");
  search_->setClearButtonEnabled(true);
  search_->addAction(icon(IconName::search, ThemeColour::muted), QLineEdit::LeadingPosition);
  layout->addWidget(search_);
  layout->addSpacing(12);

  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  if (options_->is_array()) {
    for (std::size_t i = 0; i < options_->size(); ++i) {
      const Json& option = (*options_)[i];
      auto* row = new CardButton;
      row->setObjectName("clientOption");
      row->setClickable(true);
      row->setAccessibleName(text(option, "name"));
      auto* words = new QVBoxLayout(row);
      words->setContentsMargins(14, 10, 14, 10);
      words->setSpacing(2);
      auto* name = new ElidedLabel(text(option, "name"));
      name->setObjectName("clientOptionName");
      name->setProperty("titleMedium", true);
      words->addWidget(name);
      auto* code = new ElidedLabel(text(option, "code"));
      code->setObjectName("clientOptionCode");
      code->setProperty("muted", true);
      words->addWidget(code);
      // The index is captured by value and stays right because rows are neither reordered nor
      // removed.
      connect(row, &CardButton::clicked, this, [this, i] { choose(i); });
      rows->addWidget(row);
      rows_.push_back(row);
    }
  }
  none_ = makeLabel("No organisations found.", {"muted"});
  none_->setObjectName("clientNone");
  none_->setAlignment(Qt::AlignCenter);
  rows->addWidget(none_);
  rows->addStretch(1);
  layout->addWidget(listScroll(column, "clientOptions"), 1);
  // The scroll area fills its content with the page's colour; here it lies on the dialog's.
  column->setAutoFillBackground(false);
  layout->addSpacing(8);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = makeButton("Cancel", ButtonKind::text);
  cancel->setObjectName("clientCancel");
  // Buttons in a QDialog are auto-default: without this, Enter in the search field would press
  // Cancel.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  layout->addLayout(actions);

  connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
  // Runs once by hand, after the rows and the note exist, so that an empty list shows the note at
  // once.
  filter();
}

void ClientOrganisationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred over the window that opened it; a popup is placed by its owner, not the desktop.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
    const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    // For a 1000 by 800 window at (100, 100) the centre is (599, 499), which puts the 480 by 400
    // dialog at (359, 299).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  search_->setFocus(Qt::PopupFocusReason);
}

void ClientOrganisationDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A popup has no frame of its own to set it off from the page below.
  QPainter painter(this);
  painter.setPen(activeTheme().outline);
  // A one pixel pen draws one pixel past the rectangle's size, so the full rect would lose its
  // right and bottom edges.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Asks isHidden() rather than isVisible(), as the latter is false for every row until the dialog
// is on screen. The pointers lead into options_ and are valid only while that array is held.
std::vector<const Json*> ClientOrganisationDialog::shownOptions() const {
  std::vector<const Json*> shown;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!rows_[i]->isHidden()) shown.push_back(&(*options_)[i]);
  return shown;
}

void ClientOrganisationDialog::filter() {
  const QString search = search_->text();
  bool any = false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool match = matchesOrganisationSearch((*options_)[i], search);
    rows_[i]->setHidden(!match);
    any = any || match;
  }
  none_->setHidden(any);
}

void ClientOrganisationDialog::choose(std::size_t index) {
  if (index >= rows_.size()) return;
  // Stored before accept(), which ends the dialog and lets the opener read it. It is a copy, so it
  // does not depend on the options array.
  chosen_ = (*options_)[index];
  accept();
}

}  // namespace orvane
