#include "organisation_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace orvane {
namespace {

const QString kKey = QString::fromLatin1(OrganisationStore::key);

TEST(OrganisationCode, Pattern) {
  const std::pair<QString, bool> cases[] = {
      {QStringLiteral("a"), true},
      {QStringLiteral("7"), true},
      {QStringLiteral("demo"), true},
      {QStringLiteral("orvane.lumetra"), true},
      {QStringLiteral("a-b.c-9"), true},
      {QStringLiteral("a.."), true},
      {QString(63, u'x'), true},
      {QStringLiteral("a") + QString(62, u'-'), true},
      {QString(), false},
      {QString(64, u'x'), false},
      {QString(200, u'x'), false},
      {QStringLiteral("-acme"), false},
      {QStringLiteral(".acme"), false},
      {QStringLiteral("Acme"), false},
      {QStringLiteral("acmE"), false},
      {QStringLiteral("ac me"), false},
      {QStringLiteral(" acme"), false},
      {QStringLiteral("acme\n"), false},
      {QStringLiteral("acme_co"), false},
      {QStringLiteral("acme/co"), false},
      {QStringLiteral("\u00e4cme"), false},
      {QStringLiteral("acm\u00e9"), false},
      {QStringLiteral("acme\u212a"), false},  // Kelvin sign, a "k" only when case-folded
  };
  for (const auto& [code, valid] : cases) {
    EXPECT_EQ(OrganisationStore::valid(code), valid) << code.toStdString();
    EXPECT_EQ(validOrganisationCode(code), valid) << code.toStdString();
  }
}

class OrganisationStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("preferences.ini"));
  std::shared_ptr<QSettings> settings = std::make_shared<QSettings>(path, QSettings::IniFormat);
  OrganisationStore store{settings};
};

TEST_F(OrganisationStoreTest, SavedCodeReadsBackAfterARestart) {
  EXPECT_EQ(store.read(), std::nullopt);
  store.save(QStringLiteral("orvane.lumetra"));
  EXPECT_EQ(store.read(), QStringLiteral("orvane.lumetra"));

  const OrganisationStore reopened(std::make_shared<QSettings>(path, QSettings::IniFormat));
  EXPECT_EQ(reopened.read(), QStringLiteral("orvane.lumetra"));
}

TEST_F(OrganisationStoreTest, InvalidCodeIsNotSaved) {
  store.save(QStringLiteral("Acme"));
  EXPECT_FALSE(settings->contains(kKey));

  store.save(QStringLiteral("acme"));
  store.save(QStringLiteral("-acme"));
  store.save(QString());
  EXPECT_EQ(store.read(), QStringLiteral("acme"));
}

TEST_F(OrganisationStoreTest, InvalidStoredCodeReadsAsNone) {
  for (const QVariant& stored :
       {QVariant(QStringLiteral("Acme")), QVariant(QString()), QVariant(QStringList{"acme", "demo"})}) {
    settings->setValue(kKey, stored);
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_TRUE(settings->contains(kKey));  // ignored, not deleted
  }
}

TEST_F(OrganisationStoreTest, FailingPreferencesReadAsNone) {
  // A settings file whose folder is a plain file can never be written.
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto broken =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("blocker/preferences.ini")), QSettings::IniFormat);
  OrganisationStore failing(broken);
  failing.save(QStringLiteral("acme"));
  ASSERT_NE(broken->status(), QSettings::NoError);
  EXPECT_EQ(failing.read(), std::nullopt);
}

}  // namespace
}  // namespace orvane
