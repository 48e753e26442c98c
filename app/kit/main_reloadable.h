#pragma once
// What the navigator needs of a page to refresh it: F5 and Ctrl+R reload the page shown.
#include <QObject>

namespace orvane {

class Reloadable {
 public:
  virtual ~Reloadable() = default;
  // Loads the page's content again.
  virtual void reload() = 0;
};

}  // namespace orvane

Q_DECLARE_INTERFACE(orvane::Reloadable, "orvane.Reloadable")
