#include "logo_colour_tile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <memory>

#include "logo_colour.h"
#include "projects_records.h"
#include "main_icons.h"
#include "main_widgets.h"

namespace orvane {
namespace {
constexpr int tileWidth = 112;
constexpr int tileHeight = 56;
constexpr int innerMargin = 8;
const QColor businessColour(0x64, 0x6D, 0x7C);

QRectF fitted(const QSizeF& content, const QRectF& area) {
  if (content.isEmpty()) return area;
  const QSizeF size = content.scaled(area.size(), Qt::KeepAspectRatio);
  return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}
}  // namespace

// What a tile draws, decoded once per distinct logo.
struct DecodedLogo {
  OrganisationLogo::Content content = OrganisationLogo::Content::business;
  std::unique_ptr<QSvgRenderer> svg;
  QImage image;
};

namespace {

std::shared_ptr<const DecodedLogo> business() {
  static const auto shared = std::make_shared<const DecodedLogo>();
  return shared;
}

std::shared_ptr<const DecodedLogo> productMark() {
  static const std::shared_ptr<const DecodedLogo> shared = [] {
    auto logo = std::make_shared<DecodedLogo>();
    logo->content = OrganisationLogo::Content::productMark;
    logo->svg = std::make_unique<QSvgRenderer>(assetPath("assets/orvane-logo-for-light-background.svg"));
    return logo;
  }();
  return shared;
}

std::shared_ptr<const DecodedLogo> decode(const QString& type, const QByteArray& bytes) {
  auto logo = std::make_shared<DecodedLogo>();
  if (type == "image/svg+xml") {
    logo->svg = std::make_unique<QSvgRenderer>(bytes);
    // A document that does not parse shows the generic building, like an unreadable image.
    if (!logo->svg->isValid()) return business();
    logo->content = OrganisationLogo::Content::svg;
    return logo;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Decoded no larger than the tile needs at twice the pixel density: a large logo must not cost
  // megabytes in every card that shows it.
  const QSize limit((tileWidth - 2 * innerMargin) * 2, (tileHeight - 2 * innerMargin) * 2);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > limit.width() || size.height() > limit.height()))
    reader.setScaledSize(size.scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  logo->image = reader.read();
  if (logo->image.isNull()) return business();
  if (logo->image.width() > limit.width() || logo->image.height() > limit.height())
    logo->image = logo->image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  logo->content = OrganisationLogo::Content::raster;
  return logo;
}

// Recently shown logos by the digest of their type and data; emptied whole when full.
std::shared_ptr<const DecodedLogo> decoded(const QString& type, const QByteArray& bytes) {
  static QHash<QByteArray, std::shared_ptr<const DecodedLogo>> cache;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(type.toUtf8());
  hash.addData(QByteArrayView("\0", 1));
  hash.addData(bytes);
  const QByteArray key = hash.result();
  if (auto known = cache.constFind(key); known != cache.constEnd()) return *known;
  if (cache.size() >= 64) cache.clear();
  auto logo = decode(type, bytes);
  cache.insert(key, logo);
  return logo;
}

}  // namespace

OrganisationLogo::OrganisationLogo(const Json& logo, QWidget* parent) : QWidget(parent) {
  setObjectName("organisationLogo");
  setFixedSize(tileWidth, tileHeight);
  if (std::optional<QByteArray> bytes = logoBytes(logo)) {
    decoded_ = decoded(text(logo, "logoType"), *bytes);
  } else {
    decoded_ = text(logo, "code") == "orvane.lumetra" ? productMark() : business();
  }
  setAccessibleName(content() == Content::productMark ? QStringLiteral("Orvane Lumetra") : QStringLiteral("Logo"));
}

OrganisationLogo::~OrganisationLogo() = default;

OrganisationLogo::Content OrganisationLogo::content() const { return decoded_->content; }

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
  switch (decoded_->content) {
    case Content::svg:
    case Content::productMark:
      if (const auto& svg = decoded_->svg) svg->render(&painter, fitted(svg->defaultSize(), inner));
      break;
    case Content::raster:
      painter.drawImage(fitted(decoded_->image.size(), inner), decoded_->image);
      break;
    case Content::business: {
      const int side = static_cast<int>(inner.height());
      const QRect square(QPoint(int(inner.center().x()) - side / 2, int(inner.top())), QSize(side, side));
      icon(IconName::business, businessColour, side).paint(&painter, square);
      break;
    }
  }
}

OrganisationLogo* projectLogoTile(const Json& project) {
  auto* tile = new OrganisationLogo(projectLogo(project));
  tile->setAccessibleName(text(project, "name") + QStringLiteral(" logo"));
  return tile;
}

}  // namespace orvane
