#pragma once
// Checks applied to what clients send: texts, codes, addresses. Every function takes text that
// the JSON parser has already checked to be UTF-8.
#include <cstddef>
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

// An https URL with a host that is not this machine or a private network written as an address
// (a server fetches these and sends credentials to them), without user information, at most
// 2048 characters.
bool validPublicHttpsUrl(std::string_view url);

}  // namespace orvane::server
