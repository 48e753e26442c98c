#pragma once
// A project's or organisation's logo in its white tile.
#include <QWidget>
#include <memory>

#include "api_json.h"

namespace orvane {

struct DecodedLogo;

class OrganisationLogo : public QWidget {
  Q_OBJECT
 public:
  enum class Content { svg, raster, productMark, business };

  // logo: logoType, logoData and, for a whole organisation record, code.
  explicit OrganisationLogo(const Json& logo, QWidget* parent = nullptr);
  ~OrganisationLogo() override;
  Content content() const;
  QSize sizeHint() const override { return {112, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Shared by every tile showing the same logo.
  std::shared_ptr<const DecodedLogo> decoded_;
};

// A project's logo tile (its own logo, else its client's), named after the project.
OrganisationLogo* projectLogoTile(const Json& project);

}  // namespace orvane
