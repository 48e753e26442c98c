// The pure helpers of the platform layer: the proof key, the URL trust rule and version order.
#include "platform_services.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "build_settings.h"

namespace orvane {
namespace {

TEST(Challenge, ReproducesTheS256ExampleOfRfc7636) {
  EXPECT_EQ(challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Verifier, IsAFreshUrlSafeTextOf43CharactersWithAChallengeOfTheSameForm) {
  static const QRegularExpression form(QRegularExpression::anchoredPattern("[A-Za-z0-9_-]{43}"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString v = verifier();
    ASSERT_TRUE(form.match(v).hasMatch()) << v.toStdString();
    ASSERT_TRUE(form.match(challenge(v)).hasMatch()) << challenge(v).toStdString();
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 200);
}

TEST(Trusted, AcceptsOnlyTheConfiguredOriginAndPathPrefix) {
  const QString api = "https://api.example.com";
  const QString downloads = "https://dl.example.com";
  const QString local = "https://localhost:18443";
  struct Case {
    const char* url;
    bool signIn;
    bool expected;
    QString apiOrigin;
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/sso/start?attempt=1", true, true, api},
      {"https://API.Example.com/sso/start", true, true, api},
      {"https://dl.example.com/downloads/windows/2.1.0/x.zip", false, true, api},
      // The two kinds do not stand in for each other.
      {"https://api.example.com/sso/start", false, false, api},
      {"https://dl.example.com/downloads/windows/latest.json", true, false, api},
      {"https://api.example.com/downloads/windows/latest.json", false, false, api},
      // Scheme.
      {"http://api.example.com/sso/start", true, false, api},
      {"ftp://api.example.com/sso/start", true, false, api},
      // User information.
      {"https://user@api.example.com/sso/start", true, false, api},
      {"https://user:secret@api.example.com/sso/start", true, false, api},
      {"https://:@api.example.com/sso/start", true, false, api},
      // Host.
      {"https://evil.example.com/sso/start", true, false, api},
      {"https://api.example.com.evil.example/sso/start", true, false, api},
      {"https:///sso/start", true, false, api},
      // Explicit port against the configured one.
      {"https://api.example.com:443/sso/start", true, false, api},
      {"https://api.example.com:8443/sso/start", true, false, api},
      {"https://localhost:18443/sso/start", true, true, local},
      {"https://localhost/sso/start", true, false, local},
      {"https://localhost:18444/sso/start", true, false, local},
      // Path prefix, judged on the path the server will see.
      {"https://api.example.com/sso", true, false, api},
      {"https://api.example.com/ssox/start", true, false, api},
      {"https://api.example.com/SSO/start", true, false, api},
      {"https://api.example.com/api/sso/start", true, false, api},
      {"https://api.example.com/sso/../api/v1/auth/me", true, false, api},
      {"https://api.example.com/sso/%2e%2e/api/v1/auth/me", true, false, api},
      {"https://dl.example.com/downloads/../private/x.zip", false, false, api},
      // Not a URL at all.
      {"", true, false, api},
      {"sso/start", true, false, api},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.signIn ? " (sign-in)" : " (download)"));
    EXPECT_EQ(trusted(QUrl(c.url), c.signIn, c.apiOrigin, downloads), c.expected);
  }
}

TEST(Trusted, ShortFormUsesTheBuildsOrigins) {
  EXPECT_TRUE(trusted(QUrl(QString(settings::apiOrigin) + "/sso/start"), true));
  EXPECT_FALSE(trusted(QUrl("https://evil.example.com/sso/start"), true));
}

TEST(Newer, ComparesThreeNumbersWithTheRunningVersion) {
  ASSERT_STREQ(settings::version, "2.0.36");
  const std::vector<std::pair<const char*, bool>> cases = {
      {"2.0.37", true},
      {"2.1.0", true},
      {"3.0.0", true},
      {"02.0.37", true},
      {"2.0.0037", true},
      {"10.0.0", true},
      {"99999999999999999999999.0.0", true},
      {"2.0.36", false},
      {"2.0.036", false},
      {"2.0.35", false},
      {"1.99.99", false},
      {"2.0.37-beta", false},
      {"v2.0.37", false},
      {"2.0", false},
      {"2.0.37.1", false},
      {"", false},
      {" 2.0.37", false},
      {"2.0.37 ", false},
      {"2.0.37\n", false},
      {"2..37", false},
      {"2.0.-37", false},
      {"\xef\xbc\x92.0.37", false},  // full-width digit
  };
  for (const auto& [version, expected] : cases) {
    SCOPED_TRACE(version);
    EXPECT_EQ(newer(QString::fromUtf8(version)), expected);
  }
}

}  // namespace
}  // namespace orvane
