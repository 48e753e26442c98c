/*
 * Keeps desktop notifications in maps instead of sending them to a service. Platforms write into a
 * desktop they share through a shared_ptr, and each keeps in mine_ the identifiers it raised,
 * which dispose() takes down again. show() has an effect only between a successful enable() and
 * dispose().
 */
#include "memory_notification_platform.h"

#include <algorithm>

namespace orvane {

void MemoryDesktop::activate(int identifier) {
  auto it = actions_.find(identifier);
  if (it == actions_.end()) return;
  // The desktop takes an activated notification away, as notification daemons do.
  std::function<void()> action = it->second;
  // The action was copied out first, as erasing the entry destroys the stored one. It runs last,
  // so it may itself show or dispose without upsetting this lookup.
  shown.erase(identifier);
  actions_.erase(it);
  if (action) action();
}

MemoryNotificationPlatform::MemoryNotificationPlatform(std::shared_ptr<MemoryDesktop> desktop)
    : desktop_(std::move(desktop)) {}

MemoryNotificationPlatform::~MemoryNotificationPlatform() { dispose(); }

QCoro::Task<QString> MemoryNotificationPlatform::enable(const std::function<void()>& onSelect) {
  if (enabled_) co_return QString::fromUtf8(deliveryEnabledText);
  // Counts failed attempts too, but not a call on a platform that is already enabled.
  ++desktop_->initialisations;
  if (!desktop_->available || disposed_) co_return QString::fromUtf8(deliveryFailedText);
  onSelect_ = onSelect;
  enabled_ = true;
  co_return QString::fromUtf8(deliveryEnabledText);
}

void MemoryNotificationPlatform::show(const Json& record) {
  if (!enabled_ || disposed_) return;
  if (!record.is_object()) return;
  for (const char* key : {"id", "title", "message"})
    if (!record.contains(key) || !record[key].is_string()) return;
  MemoryDesktop::Notice notice;
  notice.identifier = notificationIdentifier(QString::fromStdString(record["id"].get<std::string>()));
  notice.title = text(record, "title");
  notice.message = text(record, "message");
  desktop_->raised.push_back(notice);
  desktop_->shown[notice.identifier] = notice;
  desktop_->actions_[notice.identifier] = onSelect_;
  // A repeated identifier is listed once.
  if (std::find(mine_.begin(), mine_.end(), notice.identifier) == mine_.end()) mine_.push_back(notice.identifier);
}

void MemoryNotificationPlatform::dispose() {
  if (disposed_) return;
  disposed_ = true;
  for (int identifier : mine_) {
    desktop_->shown.erase(identifier);
    desktop_->actions_.erase(identifier);
  }
  mine_.clear();
}

}  // namespace orvane
