#pragma once
// The Users tab of the organisation editor: the accounts of one organisation.
#include <QString>
#include <QWidget>
#include <functional>

#include "api.h"

namespace orvane {

class OrganisationUsers : public QWidget {
  Q_OBJECT
 public:
  // onChange runs after every successful change; locked disables every action (the editor is
  // saving or has an unsaved change of authentication).
  OrganisationUsers(Api& api, QString code, std::function<void()> onChange, bool locked, QWidget* parent = nullptr);

 private:
  Api& api_;
  QString code_;
  std::function<void()> onChange_;
  bool locked_;
};

}  // namespace orvane
