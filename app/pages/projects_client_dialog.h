#pragma once
// The dialog in which the project editor's client organisation is chosen.
#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "api_json.h"

class QLabel;
class QLineEdit;

namespace orvane {

class CardButton;

// "Client Organisation": the organisation options in their order, narrowed by the search text as
// it is typed; a click on a row accepts the dialog with that organisation. Cancel, Escape or a
// click outside the dialog close it without a choice.
class ClientOrganisationDialog : public QDialog {
  Q_OBJECT
 public:
  // options: an array of organisation records, of which code and name are read; shared, as
  // records may carry logos.
  explicit ClientOrganisationDialog(std::shared_ptr<const Json> options, QWidget* parent = nullptr);

  const std::optional<Json>& chosen() const { return chosen_; }
  QLineEdit* searchField() const { return search_; }
  // The options the search lets through, in their order.
  std::vector<const Json*> shownOptions() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void filter();
  void choose(std::size_t index);

  std::shared_ptr<const Json> options_;
  std::optional<Json> chosen_;
  QLineEdit* search_ = nullptr;
  std::vector<CardButton*> rows_;
  QLabel* none_ = nullptr;
};

}  // namespace orvane
