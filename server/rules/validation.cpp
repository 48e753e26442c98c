/*
 * Decides whether text sent by clients is acceptable, with functions that keep no state between
 * calls. The unnamed namespace holds the shared parts: ASCII character classes, a UTF-8 decoder
 * and an address prefix matcher. The longest path is the URL check: it cuts the authority out of
 * the URL, separates host and port, normalises the host, and sends a numeric host through the same
 * IPv4 and IPv6 block tables that publicAddress uses. Nothing here resolves a name, so a host that
 * is accepted by name has only had its spelling checked.
 */
#include "validation.h"

#include <arpa/inet.h>

#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace orvane::server {
namespace {

// Plain ASCII ranges instead of the <cctype> functions: the result does not depend on the locale,
// and a negative char falls outside each range.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLower(c) || isUpper(c) || isDigit(c); }

// The next code point of valid UTF-8 at `at`, advancing it.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  // Through uint8_t first: where char is signed, a byte such as 0xC3 would otherwise widen to a
  // huge value.
  auto byte = [&](size_t i) { return char32_t(uint8_t(text[i])); };
  char32_t c = byte(at);
  if (c < 0x80) return at += 1, c;
  // The lead byte tells the length, and `at` has already moved when the later bytes are read. C2
  // A0 gives 2 << 6 | 0x20, which is U+00A0. There is no bounds check, so the text must be
  // complete UTF-8.
  if (c < 0xE0) return at += 2, (c & 0x1F) << 6 | (byte(at - 1) & 0x3F);
  if (c < 0xF0) return at += 3, (c & 0x0F) << 12 | (byte(at - 2) & 0x3F) << 6 | (byte(at - 1) & 0x3F);
  return at += 4, (c & 0x07) << 18 | (byte(at - 3) & 0x3F) << 12 | (byte(at - 2) & 0x3F) << 6 | (byte(at - 1) & 0x3F);
}

// What "\s" stands for in the e-mail pattern the dialog uses, and the control characters.
bool isSpaceOrControl(char32_t c) {
  if (c <= 0x20 || c == 0x7F || c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
      c == 0x3000 || c == 0xFEFF)
    return true;
  return c >= 0x2000 && c <= 0x200A;
}

// The emptiness test comes first so that front() and back() have something to read. It also
// refuses a domain with a leading, trailing or doubled dot, since each leaves an empty label.
bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (!isAlnum(label.front()) || !isAlnum(label.back())) return false;
  return std::all_of(label.begin(), label.end(), [](char c) { return isAlnum(c) || c == '-'; });
}

// Changes A to Z only; the bytes of longer UTF-8 sequences are copied as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isUpper(c)) c = char(c - 'A' + 'a');
  return out;
}

// Compares the first `bits` bits. For {172, 16} with 12 bits, the first byte is compared whole and
// the second under mask 0xF0, so 172.16 to 172.31 match. The list must hold enough bytes for
// `bits`: a shorter one would end the comparison early and match too much.
bool in(const unsigned char* a, std::initializer_list<unsigned char> prefix, int bits) {
  int at = 0;
  for (unsigned char byte : prefix) {
    int take = std::min(8, bits - at * 8);
    if (take <= 0) break;
    unsigned char mask = static_cast<unsigned char>(0xFF << (8 - take));
    if ((a[at] & mask) != (byte & mask)) return false;
    ++at;
  }
  return true;
}

}  // namespace

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(space);
  // Empty or all white space. Past this point find_last_not_of is sure to find something.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per code point: "é" as C3
// A9 counts once.
size_t characters(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Bytes are enough here: inside a longer UTF-8 sequence each byte is 0x80 or above, so the ASCII
// tests cannot hit the middle of one.
bool hasControlCharacters(std::string_view text, bool lineBreaks) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = uint8_t(text[i]);
    if (byte == 0x7F) return true;
    if (byte < 0x20 && !(lineBreaks && (byte == '\n' || byte == '\r' || byte == '\t'))) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

bool hasDeceptiveCharacters(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t c = nextCodePoint(text, at);
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C ||
        c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x2028 || c == 0x2029)
      return true;
  }
  return false;
}

bool validOrganisationCode(std::string_view code) {
  // Only the first character has to be a letter or digit; code[0] is read after the emptiness test
  // in the same condition.
  if (code.empty() || code.size() > 63 || !(isLower(code[0]) || isDigit(code[0]))) return false;
  return std::all_of(code.begin(), code.end(), [](char c) { return isLower(c) || isDigit(c) || c == '.' || c == '-'; });
}

bool validJiraKey(std::string_view key) {
  if (key.empty() || key.size() > 64 || !isUpper(key[0])) return false;
  return std::all_of(key.begin(), key.end(), [](char c) { return isUpper(c) || isDigit(c) || c == '_'; });
}

bool validDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > 253) return false;
  size_t labels = 0;
  // Takes one label per round and stops after the one with no dot behind it. "example.com." yields
  // a third, empty label and is refused.
  for (size_t start = 0;;) {
    size_t dot = domain.find('.', start);
    if (!validLabel(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

bool validEmail(std::string_view email) {
  for (size_t at = 0; at < email.size();)
    if (isSpaceOrControl(nextCodePoint(email, at))) return false;
  size_t at = email.find('@');
  // Exactly one "@", and not in first place.
  if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
  // A dot with something on both sides.
  std::string_view domain = email.substr(at + 1);
  // Both end characters are cut off before looking for the dot: "b.c" passes, ".bc" does not. The
  // size test keeps size() - 2 from wrapping around.
  return domain.size() >= 3 && domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

// A list of exclusions: an address in none of these blocks counts as public.
bool publicIpv4(const unsigned char a[4]) {
  return !(in(a, {0}, 8) ||              // this network
           in(a, {10}, 8) ||             // private
           in(a, {100, 64}, 10) ||       // shared (carrier-grade NAT)
           in(a, {127}, 8) ||            // this machine
           in(a, {169, 254}, 16) ||      // link-local
           in(a, {172, 16}, 12) ||       // private
           in(a, {192, 0, 0}, 24) ||     // protocol assignments
           in(a, {192, 0, 2}, 24) ||     // documentation
           in(a, {192, 88, 99}, 24) ||   // 6to4 relays
           in(a, {192, 168}, 16) ||      // private
           in(a, {198, 18}, 15) ||       // benchmarking
           in(a, {198, 51, 100}, 24) ||  // documentation
           in(a, {203, 0, 113}, 24) ||   // documentation
           in(a, {224}, 4) ||            // multicast
           in(a, {240}, 4));             // reserved, and the broadcast address
}

bool publicIpv6(const unsigned char a[16]) {
  static const unsigned char zero[12] = {};
  // Forms that carry an IPv4 address: ::a.b.c.d, ::ffff:a.b.c.d, ::ffff:0:a.b.c.d, 64:ff9b::a.b.c.d.
  bool compatible = std::memcmp(a, zero, 12) == 0;
  bool mapped = std::memcmp(a, zero, 10) == 0 && a[10] == 0xFF && a[11] == 0xFF;
  bool translated = std::memcmp(a, zero, 8) == 0 && a[8] == 0xFF && a[9] == 0xFF && a[10] == 0 && a[11] == 0;
  bool nat64 = in(a, {0, 0x64, 0xFF, 0x9B}, 32) && std::memcmp(a + 4, zero, 8) == 0;
  if (compatible || mapped || translated || nat64) return publicIpv4(a + 12);
  if (in(a, {0x20, 0x02}, 16)) return publicIpv4(a + 2);  // 6to4
  // Global unicast only, without its special blocks.
  return in(a, {0x20}, 3) && !in(a, {0x20, 0x01, 0x00}, 23) &&  // protocol assignments (Teredo among them)
         !in(a, {0x20, 0x01, 0x0D, 0xB8}, 32) &&                // documentation
         !in(a, {0x3F, 0xFF, 0x00}, 20);                        // documentation
}

bool publicAddress(const std::string& numeric) {
  unsigned char address[16];
  if (inet_pton(AF_INET, numeric.c_str(), address) == 1) return publicIpv4(address);
  if (inet_pton(AF_INET6, numeric.c_str(), address) == 1) return publicIpv6(address);
  return false;
}

std::optional<UrlHost> publicHttpsUrlHost(std::string_view url) {
  if (url.empty() || url.size() > 2048) return std::nullopt;
  // Bytes above 0x7F go on, since the host may be written in another script. Without the cast a
  // signed char would make them negative and refuse them.
  for (char c : url)
    if (uint8_t(c) <= 0x20 || c == 0x7F) return std::nullopt;
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || lower(url.substr(0, scheme.size())) != scheme) return std::nullopt;
  std::string_view authority = url.substr(scheme.size());
  // The authority ends at the first of these, or at the end of the URL.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // With "@" the real host would be what follows it, so such a URL is refused instead of parsed.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host, port;
  UrlHost result;
  // An IPv6 address has colons of its own, so a port can only be recognised behind the closing
  // bracket.
  if (authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
    unsigned char address[16];
    if (inet_pton(AF_INET6, std::string(host).c_str(), address) != 1 || !publicIpv6(address)) return std::nullopt;
    // Only the letter case is normalised: two spellings of one IPv6 address stay two different
    // strings.
    result = {lower(host), true};
  } else {
    // More than one colon fails either way: "::1" leaves an empty host, and "a:b:c" leaves the
    // port "b:c", which the number check refuses.
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty() || host.find('%') != std::string_view::npos) return std::nullopt;
    // Mapped as a browser or resolver maps it: "１２７．０．０．１" is 127.0.0.1 and "ｌｏｃａｌｈｏｓｔ"
    // is localhost. Names the mapping refuses are refused.
    QByteArray ace = QUrl::toAce(QString::fromUtf8(host.data(), qsizetype(host.size())));
    std::string name(ace.constData(), size_t(ace.size()));
    // Without this "localhost." would slip past the suffix tests below.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_'; }))
      return std::nullopt;
    // A name whose last label starts with a digit is an address (no top-level domain does);
    // one in a form inet_pton does not read (0x7f.1, 2130706433) is refused outright.
    size_t lastDot = name.rfind('.');
    if (isDigit(name[lastDot == std::string::npos ? 0 : lastDot + 1])) {
      unsigned char address[4];
      if (inet_pton(AF_INET, name.c_str(), address) != 1 || !publicIpv4(address)) return std::nullopt;
      result = {name, true};
    } else {
      // The domain comes with its leading dot, so only whole labels match: "local" and
      // "printer.local" are under ".local", "mylocal" is not.
      auto under = [&](std::string_view domain) {
        return name == domain.substr(1) || (name.size() > domain.size() && name.ends_with(domain));
      };
      if (lastDot == std::string::npos || name.ends_with("localhost") || under(".localdomain") || under(".local") ||
          under(".internal") || under(".home.arpa"))
        return std::nullopt;
      result = {name, false};
    }
  }
  if (!port.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text: "80a" stops early, and "+80" or "-1" is no unsigned
    // number to from_chars. The port is checked but not returned.
    if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) return std::nullopt;
  }
  return result;
}

bool validPublicHttpsUrl(std::string_view url) { return publicHttpsUrlHost(url).has_value(); }

}  // namespace orvane::server
