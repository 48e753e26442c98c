#pragma once
// The platform's integration credentials, in the host organisation's editor.
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <map>
#include <set>

#include "api.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class CheckBox;
class FormField;
class FormSave;

// Write-only settings: the page shows which ones the server holds, never a value. A blank field
// keeps the stored value; a ticked "Clear saved …" box deletes it at the next save. Loads when
// created and stays busy until that load has finished.
class OrvaneSettings : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneSettings(Api& api, QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> save();

  bool busy() const;
  const std::set<QString>& configured() const { return configured_; }
  const QStringList& toClear() const { return toClear_; }
  const QString& errorText() const;
  // The text entered for a key, exactly as typed.
  QString entered(const QString& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void setClear(const QString& key, bool on);
  void limitPublicConfig();
  void fitPublicConfig();

  Api& api_;
  std::set<QString> configured_;
  QStringList toClear_;
  // The busy flag of a save and the message line of the page.
  FormSave* saving_;
  bool loadedOnce_ = false;
  int loads_ = 0;

  std::map<QString, QLineEdit*> lines_;
  QPlainTextEdit* publicConfig_ = nullptr;
  std::map<QString, FormField*> fields_;
  std::map<QString, CheckBox*> clears_;
  QLabel* errorLabel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* reload_ = nullptr;
};

}  // namespace orvane
