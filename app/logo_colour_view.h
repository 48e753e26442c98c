#pragma once
// A project's or organisation's logo in its white tile.
#include <QImage>
#include <QWidget>
#include <memory>

#include "json.h"

class QSvgRenderer;

namespace orvane {

class OrganisationLogo : public QWidget {
  Q_OBJECT
 public:
  enum class Content { svg, raster, productMark, business };

  // logo: logoType, logoData and, for a whole organisation record, code.
  explicit OrganisationLogo(const Json& logo, QWidget* parent = nullptr);
  ~OrganisationLogo() override;
  Content content() const { return content_; }
  QSize sizeHint() const override { return {112, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Content content_ = Content::business;
  std::unique_ptr<QSvgRenderer> svg_;
  QImage image_;
};

}  // namespace orvane
