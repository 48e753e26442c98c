// SVG logos from other users: the filter decides on any bytes without a crash or a hang, and what
// it lets through names nothing outside itself, also when read without namespaces (as a renderer
// that matches prefixed names would).
#include <QByteArray>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cstdint>

#include "fuzz_support.h"
#include "logo_svg_filter.h"

namespace {

bool harmlessReference(QStringView value) {
  static const QRegularExpression embedded(QStringLiteral("^data:\\s*image/(png|jpeg|jpg|gif|webp)\\s*;\\s*base64,"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QStringView trimmed = value.trimmed();
  return trimmed.startsWith(u'#') || embedded.match(trimmed.toString()).hasMatch();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::fuzz::ensureApplication();
  const QByteArray document = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (orvane::refuseSvgLogo(document)) return 0;
  QXmlStreamReader reader(document);
  reader.setNamespaceProcessing(false);
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    orvane::fuzz::require(token != QXmlStreamReader::DTD && token != QXmlStreamReader::EntityReference &&
                              token != QXmlStreamReader::ProcessingInstruction,
                          "no DOCTYPE, entity or processing instruction passes");
    if (token != QXmlStreamReader::StartElement) continue;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
      const QStringView name = attribute.qualifiedName();
      const bool href = name == u"href" || name.endsWith(u":href");
      orvane::fuzz::require(!href || harmlessReference(attribute.value()), "no outside reference passes");
    }
  }
  // Not required to end without an error: read without namespaces, a namespace declared twice on
  // one element is an attribute given twice, which the filter (reading with namespaces, as the
  // renderer does) lets through.
  return 0;
}
