#pragma once
// A desktop kept in memory, shared by the notification platforms made on it, as tests and
// screenshots use it.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "notification_platform_native.h"

namespace orvane {

struct MemoryDesktop {
  struct Notice {
    int identifier = 0;
    QString title;
    QString message;
  };
  // False: enabling fails as with no service on the bus.
  bool available = true;
  int initialisations = 0;
  // Every notification raised, in order (a replacement is raised again under the same identifier).
  std::vector<Notice> raised;
  // What is on the desktop now, by identifier.
  std::map<int, Notice> shown;
  // The user activates the notification with this identifier: runs its platform's selection action.
  void activate(int identifier);

 private:
  friend class MemoryNotificationPlatform;
  std::map<int, std::function<void()>> actions_;
};

class MemoryNotificationPlatform : public NotificationPlatform {
 public:
  explicit MemoryNotificationPlatform(std::shared_ptr<MemoryDesktop> desktop);
  ~MemoryNotificationPlatform() override;
  QCoro::Task<QString> enable(const std::function<void()>& onSelect) override;
  void show(const Json& record) override;
  void dispose() override;
  bool enabled() const { return enabled_; }

 private:
  std::shared_ptr<MemoryDesktop> desktop_;
  std::function<void()> onSelect_;
  std::vector<int> mine_;
  bool enabled_ = false;
  bool disposed_ = false;
};

}  // namespace orvane
