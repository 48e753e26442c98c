/*
 * Wraps a platform delivery so that a successful enable is stored in QSettings and makes
 * enableAtStart answer true in a later run. The factory wrapper hands one settings object to the
 * deliveries it makes, while show and dispose go straight to the wrapped object. Success is
 * recognised by the status text, so an inner delivery must return deliveryEnabledText unchanged.
 */
#include "notification_platform_native_preference.h"

#include <QString>

namespace orvane {
namespace {

class RememberedDelivery final : public NotificationPlatform {
 public:
  RememberedDelivery(std::unique_ptr<NotificationPlatform> inner, std::shared_ptr<QSettings> settings)
      : inner_(std::move(inner)), settings_(std::move(settings)) {}

  QCoro::Task<QString> enable(const std::function<void()>& onSelect) override {
    // Copied before the wait: the inbox, and this object with it, may be gone when it ends.
    const std::shared_ptr<QSettings> settings = settings_;
    QString status = co_await inner_->enable(onSelect);
    // Any other status writes nothing, so a failed attempt does not erase a choice stored earlier.
    if (status == QLatin1String(deliveryEnabledText)) DeliveryPreference(settings).remember();
    co_return status;
  }
  void show(const Json& record) override { inner_->show(record); }
  void dispose() override { inner_->dispose(); }
  bool enableAtStart() const override { return DeliveryPreference(settings_).enabled(); }

 private:
  std::unique_ptr<NotificationPlatform> inner_;
  std::shared_ptr<QSettings> settings_;
};

}  // namespace

DeliveryPreference::DeliveryPreference(std::shared_ptr<QSettings> settings)
    : settings_(settings ? std::move(settings) : std::make_shared<QSettings>()) {}

bool DeliveryPreference::enabled() const {
  if (settings_->status() != QSettings::NoError) return false;
  const QVariant value = settings_->value(QLatin1String(key));
  // An INI-backed store reads a saved bool back as the string "true", so both forms count.
  return value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == QLatin1String("true");
}

void DeliveryPreference::remember() {
  settings_->setValue(QLatin1String(key), true);
  settings_->sync();
}

NotificationPlatformFactory rememberedDelivery(NotificationPlatformFactory make, std::shared_ptr<QSettings> settings) {
  // An empty factory stays empty, so the inbox's test of options.platform still finds no delivery.
  if (!make) return make;
  if (!settings) settings = std::make_shared<QSettings>();
  return [make = std::move(make), settings]() -> std::unique_ptr<NotificationPlatform> {
    std::unique_ptr<NotificationPlatform> inner = make();
    if (!inner) return inner;
    return std::make_unique<RememberedDelivery>(std::move(inner), settings);
  };
}

}  // namespace orvane
