#pragma once
// Pure helpers of the platform layer.
#include <QString>
#include <QUrl>

namespace orvane {

// True only for an https URL without user information whose host and explicit port match the
// configured origin and whose path lies under the expected prefix: "/sso/" on the API server
// for a sign-in URL, "/downloads/" on the download server otherwise.
bool trusted(const QUrl& url, bool signIn = false);
// The same against given origins (the running workspace's own; tests use their server's).
bool trusted(const QUrl& url, bool signIn, const QString& apiOrigin, const QString& downloadOrigin);
// A new proof-key verifier: 32 secure random bytes, URL-safe base64 without padding.
QString verifier();
// The S256 challenge of a verifier.
QString challenge(const QString& verifier);
// True when the text is a version of three decimal numbers ("2.1.0") above the running one.
bool newer(const QString& version);
// The same against a given running version.
bool newer(const QString& version, const QString& running);

}  // namespace orvane
