#pragma once
// The frame every loading page shares, and the title bar of full pages.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_reloadable.h"

class QBoxLayout;
class QLabel;
class QToolButton;

namespace orvane {

// The bar across the top of a full page: back, the page's title and its actions. Back, Escape
// and Alt+Left close the page.
class TitleBar : public QFrame {
  Q_OBJECT
 public:
  TitleBar(QWidget* page, const std::vector<QWidget*>& actions = {});
  void setTitle(const QString& title);
  QLabel* titleLabel() const { return title_; }
  // What the page yields when back, Escape or Alt+Left close it; nothing unless set.
  void setResult(std::function<std::optional<Json>()> result) { result_ = std::move(result); }

 private:
  void back();

  QWidget* page_;
  QLabel* title_ = nullptr;
  std::function<std::optional<Json>()> result_;
};

// A full page with its title bar and one line of text, standing in for a page not built yet.
class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPage(const QString& title, const QString& message);
};

// A page that shows one request's answer. Each load clears the error, shows the progress
// indicator, sends the request and applies the answer only while the page is still shown and
// only for the newest load; a failure shows the page's sentence with "Retry". The page is drawn
// again when the mobile layout flips.
class LoadingPage : public QWidget, public Reloadable {
  Q_OBJECT
  Q_INTERFACES(orvane::Reloadable)
 public:
  QCoro::Task<> load();
  void reload() override { load(); }

  const QString& errorText() const { return error_; }
  int loadCounter() const { return loadCounter_; }
  // The newest load has its answer in.
  bool loaded() const { return loaded_; }
  bool mobile() const { return mobile_; }

 signals:
  // The newest load has ended, with its answer or its failure, and the body shows it.
  void loadEnded();

 protected:
  // name prefixes the object names of the indicator ("…Loading"), the failure ("…Error") and
  // its button ("…Retry"); failure is the sentence shown when a load fails.
  LoadingPage(Api& api, QString name, QString failure, QWidget* parent = nullptr);

  // Where the body goes: at index in layout (last when negative), with the given stretch. Call
  // once, before the first load.
  void placeBody(QBoxLayout* layout, int index = -1, int stretch = 1);
  // The button that loads again, for the page to place; hidden on the mobile layout, where
  // pulling down does it.
  QToolButton* refreshButton(const QString& tooltip);
  // A heading with its actions at the end of the row; the actions wrap under it when narrow.
  QWidget* titleRow(const QString& title, const std::vector<QWidget*>& actions);
  // Makes content the whole page, pulled down to load again on the mobile layout.
  void setPullableContent(QWidget* content);
  // The path of the one request; may throw (an id that is no path segment), which fails the load.
  virtual QString requestPath() const = 0;
  // Drops what the last load applied.
  virtual void forget() = 0;
  // Takes the answer, an object; throws when it is malformed. May wait; the page may be gone
  // when it resumes, so it checks before touching itself.
  virtual QCoro::Task<> receive(const Json& answer) = 0;
  // The body once the answer is in.
  virtual QWidget* buildContent() = 0;
  // Brings what lies outside the body in line with the layout; runs on every render.
  virtual void renderChrome(bool mobile) { Q_UNUSED(mobile); }

  // The state changed: the body is built again.
  void changed();
  void render();
  void resizeEvent(QResizeEvent* event) override;

  Api& api_;

 private:
  QWidget* buildBody();

  QString name_;
  QString failure_;
  QString error_;
  bool loaded_ = false;
  bool mobile_ = false;
  int loadCounter_ = 0;
  int state_ = 0;
  int rendered_ = -1;
  QBoxLayout* bodyLayout_ = nullptr;
  int bodyIndex_ = -1;
  int bodyStretch_ = 1;
  QWidget* body_ = nullptr;
  QToolButton* refresh_ = nullptr;
};

}  // namespace orvane
