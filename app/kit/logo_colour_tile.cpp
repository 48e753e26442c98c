#include "logo_colour_tile.h"

#include <openssl/evp.h>

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <memory>

#include "logo_colour.h"
#include "logo_svg_filter.h"
#include "logo_worker.h"
#include "main_accessibility.h"
#include "main_icons.h"
#include "main_widgets.h"
#include "projects_records.h"

namespace orvane {
namespace {
constexpr int tileWidth = 112;
constexpr int tileHeight = 56;
constexpr int innerMargin = 8;
// Logos are decoded no larger than the inner area at twice the pixel density: a large logo must
// not cost megabytes in every card that shows it, and an SVG is drawn once, not at every paint.
const QSize decodeLimit((tileWidth - 2 * innerMargin) * 2, (tileHeight - 2 * innerMargin) * 2);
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
  // The product mark only: our own asset, drawn as vectors.
  std::unique_ptr<QSvgRenderer> svg;
  QImage image;
};

// What a worker hands back: a logo, none for the generic building, or the data was no Base64
// (each tile then shows its own fallback).
struct TileDecodeResult {
  std::shared_ptr<const DecodedLogo> logo;
  bool notBase64 = false;
};

// One logo's decode, shared by every tile that shows the logo; done once result is set.
class LogoTileDecode : public QObject {
  Q_OBJECT
 public:
  std::shared_ptr<const DecodedLogo> result;
  bool notBase64 = false;
  void start(bool isSvg, const std::string& data);

 signals:
  void finished();

 private:
  QCoro::Task<> run();
  QFuture<TileDecodeResult> future_;
};

namespace {

std::shared_ptr<const DecodedLogo> business() {
  static const auto shared = std::make_shared<const DecodedLogo>();
  return shared;
}

std::shared_ptr<const DecodedLogo> pending() {
  static const std::shared_ptr<const DecodedLogo> shared = [] {
    auto logo = std::make_shared<DecodedLogo>();
    logo->content = OrganisationLogo::Content::pending;
    return logo;
  }();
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

// Runs on a logo worker. None stands for the generic building: a logo that is refused, does not
// parse or cannot be decoded.
std::shared_ptr<const DecodedLogo> decode(bool isSvg, const QByteArray& bytes) {
  auto logo = std::make_shared<DecodedLogo>();
  if (isSvg) {
    if (refuseSvgLogo(bytes)) return nullptr;
    QSvgRenderer svg(bytes);
    if (!svg.isValid()) return nullptr;
    const QSize size =
        fitted(svg.defaultSize(), QRectF(QPointF(), QSizeF(decodeLimit))).size().toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    logo->image = std::move(image);
    logo->content = OrganisationLogo::Content::svg;
    return logo;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<RasterLogoHeader> header = rasterLogoHeader(&buffer);
  if (!header) return nullptr;
  QImageReader reader(&buffer, header->format);
  reader.setAutoDetectImageFormat(false);
  const QSize size = header->size;
  if (size.width() > decodeLimit.width() || size.height() > decodeLimit.height())
    reader.setScaledSize(size.scaled(decodeLimit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  logo->image = reader.read();
  if (logo->image.isNull()) return nullptr;
  if (logo->image.width() > decodeLimit.width() || logo->image.height() > decodeLimit.height())
    logo->image = logo->image.scaled(decodeLimit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  logo->content = OrganisationLogo::Content::raster;
  return logo;
}

// Recently shown logos by the digest of their type and Base64 text; emptied whole when full.
// Hashing the text, not the decoded bytes, leaves the interface thread nothing to decode.
std::shared_ptr<LogoTileDecode> decodeOf(const QString& type, const std::string& data) {
  static QHash<QByteArray, std::shared_ptr<LogoTileDecode>> cache;
  const QByteArray typeBytes = type.toUtf8();
  QByteArray key(EVP_MAX_MD_SIZE, Qt::Uninitialized);
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool hashed = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) &&
                      EVP_DigestUpdate(context, typeBytes.constData(), typeBytes.size()) &&
                      EVP_DigestUpdate(context, "\0", 1) && EVP_DigestUpdate(context, data.data(), data.size()) &&
                      EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(key.data()), &length);
  EVP_MD_CTX_free(context);
  if (hashed) {
    key.truncate(length);
    if (auto known = cache.constFind(key); known != cache.constEnd()) return *known;
    if (cache.size() >= 64) cache.clear();
  }
  auto job = std::make_shared<LogoTileDecode>();
  job->start(type == "image/svg+xml", data);
  if (hashed) cache.insert(key, job);
  return job;
}

}  // namespace

void LogoTileDecode::start(bool isSvg, const std::string& data) {
  future_ = onLogoWorker([isSvg, data] {
    const std::optional<QByteArray> bytes = logoBytesOf(data);
    return bytes ? TileDecodeResult{decode(isSvg, *bytes), false} : TileDecodeResult{nullptr, true};
  });
  run();
}

QCoro::Task<> LogoTileDecode::run() {
  QPointer<LogoTileDecode> self(this);
  TileDecodeResult decoded = co_await future_;
  // Every tile and the cache may have let go meanwhile.
  if (!self) co_return;
  future_ = {};
  notBase64 = decoded.notBase64;
  result = decoded.logo ? std::move(decoded.logo) : business();
  emit finished();
}

OrganisationLogo::OrganisationLogo(const Json& logo, QWidget* parent) : QWidget(parent) {
  setObjectName("organisationLogo");
  setFixedSize(tileWidth, tileHeight);
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(logoAccessibleName(text(logo, "name")));
  const bool host = text(logo, "code") == "orvane.lumetra";
  const auto fallback = [this, host] {
    decoded_ = host ? productMark() : business();
    if (host && accessibleName() == logoAccessibleName({}))
      setAccessibleName(logoAccessibleName(QStringLiteral("Orvane Lumetra")));
  };
  const auto data = logo.find("logoData");
  if (data == logo.end() || !data->is_string()) {
    fallback();
    return;
  }
  decode_ = decodeOf(text(logo, "logoType"), data->get_ref<const std::string&>());
  const auto arrived = [this, fallback] {
    if (decode_->notBase64)
      fallback();
    else
      decoded_ = decode_->result;
    update();
  };
  if (decode_->result) {
    arrived();
  } else {
    decoded_ = pending();
    connect(decode_.get(), &LogoTileDecode::finished, this, arrived);
  }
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
    case Content::productMark:
      if (const auto& svg = decoded_->svg) svg->render(&painter, fitted(svg->defaultSize(), inner));
      break;
    case Content::svg:
    case Content::raster:
      painter.drawImage(fitted(decoded_->image.size(), inner), decoded_->image);
      break;
    case Content::business: {
      const int side = static_cast<int>(inner.height());
      const QRect square(QPoint(int(inner.center().x()) - side / 2, int(inner.top())), QSize(side, side));
      icon(IconName::business, businessColour, side).paint(&painter, square);
      break;
    }
    case Content::pending:
      // Blank until the decode arrives: a building in its place would claim there is no logo.
      break;
  }
}

QString logoAccessibleName(const QString& owner) {
  return owner.isEmpty() ? QStringLiteral("Logo") : owner + QStringLiteral(" logo");
}

OrganisationLogo* projectLogoTile(const Json& project) {
  auto* tile = new OrganisationLogo(projectLogo(project));
  tile->setAccessibleName(logoAccessibleName(text(project, "name")));
  return tile;
}

}  // namespace orvane

#include "logo_colour_tile.moc"
