/*
 * Keeps a single organisation code in QSettings. Writing and reading go through the same pattern
 * check, so a malformed value that reached the store some other way is turned away on reading too.
 */
#include "organisation_store.h"

#include <QRegularExpression>

namespace orvane {

bool validOrganisationCode(const QString& code) {
  // Anchored with \A...\z: a plain "$" would also accept a code followed by a newline.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9.-]{0,62}")));
  return pattern.match(code).hasMatch();
}

OrganisationStore::OrganisationStore(std::shared_ptr<QSettings> settings)
    : settings_(settings ? std::move(settings) : std::make_shared<QSettings>()) {}

void OrganisationStore::save(const QString& code) {
  if (!valid(code)) return;
  settings_->setValue(QLatin1String(key), code);
  settings_->sync();
}

std::optional<QString> OrganisationStore::read() const {
  if (settings_->status() != QSettings::NoError) return std::nullopt;
  const QVariant value = settings_->value(QLatin1String(key));
  // An absent key comes back as an invalid QVariant, whose type is not QString, so it also ends
  // here.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  QString code = value.toString();
  if (!valid(code)) return std::nullopt;
  return code;
}

}  // namespace orvane
