/*
 * Paints a logo centred in a white rounded tile. The constructor decides once what is shown and
 * keeps the parsed SVG or decoded image, so painting does no decoding. Supplied logo bytes come
 * first; without them the host organisation gets the product mark. A generic building stands in
 * for other missing logos and for bytes that can't be read as an image.
 */
#include "logo_colour_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "logo_colour.h"
#include "main_icons.h"
#include "main_widgets.h"

namespace orvane {
namespace {
constexpr int tileWidth = 112;
constexpr int tileHeight = 56;
constexpr int innerMargin = 8;
const QColor businessColour(0x64, 0x6D, 0x7C);

// Gives the largest rectangle of the content's proportions, centred in the area. With the inner
// area of 96 by 40 at (8, 8), a 200 by 100 logo scales by 0.4 to 80 by 40 and lands at (16, 8). A
// size without positive width and height has no proportions to keep and takes the whole area.
QRectF fitted(const QSizeF& content, const QRectF& area) {
  if (content.isEmpty()) return area;
  const QSizeF size = content.scaled(area.size(), Qt::KeepAspectRatio);
  return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}
}  // namespace

OrganisationLogo::OrganisationLogo(const Json& logo, QWidget* parent) : QWidget(parent) {
  setObjectName("organisationLogo");
  setFixedSize(tileWidth, tileHeight);
  const bool host = text(logo, "code") == "orvane.lumetra";
  if (std::optional<QByteArray> bytes = logoBytes(logo)) {
    if (text(logo, "logoType") == "image/svg+xml") {
      svg_ = std::make_unique<QSvgRenderer>(*bytes);
      // A document that does not parse shows the generic building, like an unreadable image.
      content_ = svg_->isValid() ? Content::svg : Content::business;
      if (!svg_->isValid()) svg_.reset();
    } else {
      // The buffer reads straight from bytes, so both must outlive the reader; read() gives a null
      // image on failure.
      QBuffer buffer(&*bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      image_ = reader.read();
      content_ = image_.isNull() ? Content::business : Content::raster;
    }
  } else if (host) {
    svg_ = std::make_unique<QSvgRenderer>(assetPath("assets/orvane-logo-for-light-background.svg"));
    content_ = Content::productMark;
  }
  setAccessibleName(content_ == Content::productMark ? QStringLiteral("Orvane Lumetra") : QStringLiteral("Logo"));
}

OrganisationLogo::~OrganisationLogo() = default;

void OrganisationLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, tileWidth, tileHeight), 6, 6);
  // White in both themes: logos are drawn for a light ground.
  painter.fillPath(tile, Qt::white);
  painter.setClipPath(tile);
  const QRectF inner(innerMargin, innerMargin, tileWidth - 2 * innerMargin, tileHeight - 2 * innerMargin);
  switch (content_) {
    case Content::svg:
    case Content::productMark:
      if (svg_) svg_->render(&painter, fitted(svg_->defaultSize(), inner));
      break;
    case Content::raster:
      painter.drawImage(fitted(image_.size(), inner), image_);
      break;
    case Content::business: {
      // The inner height of 40 gives a 40-pixel square at (36, 8), centred on x = 56.
      const int side = static_cast<int>(inner.height());
      const QRect square(QPoint(int(inner.center().x()) - side / 2, int(inner.top())), QSize(side, side));
      icon(IconName::business, businessColour, side).paint(&painter, square);
      break;
    }
  }
}

}  // namespace orvane
