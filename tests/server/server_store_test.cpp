// The workspace file: the schema the areas register against the one that shipped, and the
// refusals of the schema runner.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>

#include "db.h"
#include "shipped_schema.h"
#include "workspace.h"

namespace orvane::server::testing {
namespace {

class WorkspaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-store-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A file as an older server left it: the first `versions` shipped versions applied.
  std::filesystem::path shippedFile(const std::string& name, int versions) {
    auto path = dir / name;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (int i = 0; i < versions; ++i) exec(db, kShippedSchema[i]);
    exec(db, ("PRAGMA user_version = " + std::to_string(versions)).c_str());
    sqlite3_close(db);
    return path;
  }

  static void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }

  // Every table and index with its definition (columns added later included), and the version.
  static std::map<std::string, std::string> schemaOf(const std::filesystem::path& path) {
    std::map<std::string, std::string> schema;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT type || ' ' || name, IFNULL(sql, '') FROM sqlite_master", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
      schema[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    sqlite3_finalize(q);
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) schema["user_version"] = std::to_string(sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return schema;
  }

  std::filesystem::path dir;
};

constexpr int kShippedVersions = int(std::size(kShippedSchema));

// Whatever version a file was left at, opening it brings it to the very schema that shipped: the
// same tables, indexes and columns in the same order, so no step moved, went missing or changed.
TEST_F(WorkspaceFile, EveryOlderFileEndsAtTheShippedSchema) {
  const auto shipped = schemaOf(shippedFile("shipped.sqlite", kShippedVersions));
  ASSERT_EQ(shipped.at("user_version"), std::to_string(kShippedVersions));
  for (int versions = 0; versions <= kShippedVersions; ++versions) {
    auto path = shippedFile("at" + std::to_string(versions) + ".sqlite", versions);
    { Db db(path, workspaceSchema()); }
    EXPECT_EQ(schemaOf(path), shipped) << "a file at version " << versions;
  }
}

TEST_F(WorkspaceFile, RefusesWhatItCannotBringUpToDate) {
  // Written by a newer server.
  auto newer = shippedFile("newer.sqlite", kShippedVersions);
  {
    Db db(newer, workspaceSchema());
    db.prepare("PRAGMA user_version = " + std::to_string(kShippedVersions + 1)).run();
  }
  EXPECT_THROW(Db(newer, workspaceSchema()), DbError);

  // A schema that skips a version.
  EXPECT_THROW(Db(dir / "gap.sqlite", Schema{{1, "a", "CREATE TABLE a(x);"}, {3, "b", "CREATE TABLE b(x);"}}), DbError);

  // A failing step names its area and leaves the file at the version before.
  auto failing = dir / "failing.sqlite";
  try {
    Db db(failing, Schema{{1, "a", "CREATE TABLE a(x);"}, {2, "b", "CREATE TABLE b(x);"}, {2, "c", "NOT SQL"}});
    ADD_FAILURE() << "a step that fails was taken";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 2 of c"), std::string::npos) << e.what();
  }
  auto left = schemaOf(failing);
  EXPECT_EQ(left["user_version"], "1");
  EXPECT_EQ(left.count("table b"), 0u);
}

}  // namespace
}  // namespace orvane::server::testing
