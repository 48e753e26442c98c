// The line a later start sends over the single-instance socket, in the pieces a socket may hand
// it over: a link that is taken is one bounded line of clean UTF-8, and taking it does not depend
// on how the bytes were cut (as long as the line end comes last).
#include <QByteArrayView>
#include <cstdint>

#include "fuzz_support.h"
#include "single_instance.h"

namespace {

using orvane::LinkLine;
using orvane::SingleInstance;

// The first byte chooses the piece sizes: pieces of 1 to 64 bytes, or whatever room allows.
LinkLine feed(QByteArrayView bytes, uint8_t cut) {
  LinkLine line;
  qsizetype at = 0;
  const qsizetype step = cut == 0 ? 0 : 1 + (cut % 64);
  while (line.state() == LinkLine::State::reading && at < bytes.size()) {
    qsizetype take = std::min(bytes.size() - at, line.room());
    if (step > 0) take = std::min(take, step);
    line.add(bytes.sliced(at, take));
    at += take;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  const LinkLine whole = feed(bytes, 0);
  const LinkLine cut = feed(bytes, data[0]);
  for (const LinkLine* line : {&whole, &cut}) {
    if (line->state() != LinkLine::State::taken) continue;
    const QByteArray link = line->link().toUtf8();
    orvane::fuzz::require(link.size() <= SingleInstance::maxLinkBytes, "a taken link is at most maxLinkBytes");
    orvane::fuzz::require(!link.contains('\n') && !link.contains('\0'), "a taken link is one line without NUL");
  }
  // One line end, at the very end: then the cut does not matter.
  if (bytes.indexOf('\n') == bytes.size() - 1) {
    orvane::fuzz::require(whole.state() == cut.state(), "the cut does not change whether a line is taken");
    orvane::fuzz::require(whole.link() == cut.link(), "the cut does not change the link");
  }
  return 0;
}
