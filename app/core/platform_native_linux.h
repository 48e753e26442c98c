#pragma once
// The Linux side of the desktop's colour scheme: the freedesktop settings portal, open to tests.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace orvane {

// The colour scheme a change of a portal setting announces: true for dark, false for light or no
// preference; none for any other setting and for a value that is no colour scheme.
std::optional<bool> colourSchemeChange(const QString& group, const QString& key, const QVariant& value);
// Calls receiver for each colour-scheme change that the portal announces on bus, for as long as
// context lives; false when the bus refused the subscription.
bool watchColourSchemeOn(const QDBusConnection& bus, QObject* context, std::function<void(bool dark)> receiver);

}  // namespace orvane
