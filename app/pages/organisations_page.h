#pragma once
// The Organisations tab of host administrators: the client organisations, the host's own and the
// demo organisation.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"
#include "main_page_services.h"

class QVBoxLayout;

namespace orvane {

class CardButton;

class OrganisationsPage : public LoadingPage {
  Q_OBJECT
 public:
  // user: the signed-in administrator, whose own account is not offered what the server refuses.
  OrganisationsPage(Api& api, SharedJson user, PageServices services = {}, QWidget* parent = nullptr);

  // Opens the organisation's editor, or the editor to add one when organisation is null, and
  // loads again once it has closed. The demo organisation only gets its explanation.
  QCoro::Task<> edit(const SharedJson& organisation);
  CardButton* organisationCard(const SharedJson& organisation);

  const std::optional<std::vector<SharedJson>>& organisations() const { return organisations_; }
  const SharedJson& own() const { return own_; }

 protected:
  QString requestPath() const override { return QStringLiteral("/api/v1/organisations"); }
  void forget() override { organisations_.reset(); }
  QCoro::Task<> receive(const Json& answer) override;
  QWidget* buildContent() override;

 private:
  SharedJson user_;
  PageServices services_;
  std::optional<std::vector<SharedJson>> organisations_;
  SharedJson own_;
  QVBoxLayout* content_ = nullptr;
};

}  // namespace orvane
