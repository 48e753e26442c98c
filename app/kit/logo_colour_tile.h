#pragma once
// A project's or organisation's logo in its white tile. The logo is decoded on a logo worker;
// until it arrives the tile is blank white.
#include <QWidget>
#include <memory>

#include "api_json.h"

namespace orvane {

struct DecodedLogo;
class LogoTileDecode;

class OrganisationLogo : public QWidget {
  Q_OBJECT
 public:
  // pending: the decode has not arrived yet. A logo shown before is in the cache and arrives at
  // once.
  enum class Content { svg, raster, productMark, business, pending };

  // logo: logoType, logoData and, for a whole organisation record, code and name. The tile reads
  // as a picture named after its owner (see logoAccessibleName).
  explicit OrganisationLogo(const Json& logo, QWidget* parent = nullptr);
  ~OrganisationLogo() override;
  Content content() const;
  QSize sizeHint() const override { return {112, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Shared by every tile showing the same logo.
  std::shared_ptr<const DecodedLogo> decoded_;
  std::shared_ptr<LogoTileDecode> decode_;
};

// What a logo is called for assistive technology: "Bluepeak logo", or "Logo" without an owner.
QString logoAccessibleName(const QString& owner);

// A project's logo tile (its own logo, else its client's), named after the project.
OrganisationLogo* projectLogoTile(const Json& project);

}  // namespace orvane
