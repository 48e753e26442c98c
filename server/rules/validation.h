#pragma once
// Checks applied to what clients send: texts, codes, addresses. Every function takes text that
// the JSON parser has already checked to be UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::server {

// Without white space at both ends.
std::string trimmed(std::string_view text);

// Code points.
size_t characters(std::string_view text);

// A C0 or C1 control character or DEL anywhere; with lineBreaks (a multi-line field), "\n",
// "\r" and tab are allowed: there they are white space.
bool hasControlCharacters(std::string_view text, bool lineBreaks = false);

// A character that turns the direction of the text around it (U+202A to U+202E, U+2066 to
// U+2069, U+200E, U+200F, U+061C), an invisible one (U+200B, U+2060 to U+2064, U+FEFF) or a
// line or paragraph separator (U+2028, U+2029): in a one-line text such as a name they make it
// show as something else. The joiners U+200C and U+200D are not among them: scripts and emoji
// need them.
bool hasDeceptiveCharacters(std::string_view text);

// An organisation code: 1 to 63 of a-z, 0-9, "." and "-", the first a letter or digit.
bool validOrganisationCode(std::string_view code);

// An uppercase Jira project key: a letter, then up to 63 letters, digits or underscores.
bool validJiraKey(std::string_view key);

// One DNS name of two or more labels (letters, digits, inner hyphens), at most 253 characters:
// no "@", no wildcard.
bool validDomain(std::string_view domain);

// Something "@" something "." something, with no white space anywhere and no control character.
bool validEmail(std::string_view email);

// Whether the public Internet reaches the address, in network order: not this network or
// machine, a private, shared, link-local or unique-local network, multicast, broadcast,
// documentation, benchmarking or another reserved block. IPv6 forms that carry an IPv4 address
// (mapped, compatible, translated, 64:ff9b::/96, 6to4) count as that address.
bool publicIpv4(const unsigned char address[4]);
bool publicIpv6(const unsigned char address[16]);
// The same for an address written as text (dotted IPv4 or IPv6); false for anything else.
bool publicAddress(const std::string& numeric);

// The host of an https URL, normalised: a name mapped as IDNA does (full-width and other
// compatibility forms to ASCII, lower case, ASCII-compatible encoding) without a trailing dot,
// or an address. None when the URL has another form or its host cannot be public: an address
// that is not (publicIpv4/6), a name of this machine (ending in "localhost") or of a local
// network (".localdomain", ".local", ".internal", ".home.arpa"), or a name of one label, which
// only a local search list can complete.
struct UrlHost {
  std::string host;
  bool address = false;
};
std::optional<UrlHost> publicHttpsUrlHost(std::string_view url);

// An https URL whose host may be public (publicHttpsUrlHost), without user information, at most
// 2048 characters: a server fetches these and sends credentials to them. Whether a name
// resolves inside is for the caller to ask at save time.
bool validPublicHttpsUrl(std::string_view url);

}  // namespace orvane::server
