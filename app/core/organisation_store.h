#pragma once
// The last organisation code the user continued with, kept in the preferences store.
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace orvane {

// 1 to 63 characters of a-z, 0-9, "." and "-", starting with a letter or digit. Case-sensitive:
// an upper-case letter makes a code invalid.
bool validOrganisationCode(const QString& code);

class OrganisationStore {
 public:
  static constexpr const char* key = "orvane.organisation.v1";

  // Default: the application's QSettings; tests pass a QSettings over a temporary file.
  explicit OrganisationStore(std::shared_ptr<QSettings> settings = nullptr);

  static bool valid(const QString& code) { return validOrganisationCode(code); }
  // Stores only a valid code; an invalid one is ignored.
  void save(const QString& code);
  // The stored code when it is valid; none when absent, invalid or the store is failing.
  // An invalid stored code is left in place.
  std::optional<QString> read() const;

 private:
  std::shared_ptr<QSettings> settings_;
};

}  // namespace orvane
