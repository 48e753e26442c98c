#pragma once
// The workspace's SQLite file. Every statement is prepared; values are always bound, never spliced.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "schema.h"

namespace orvane::server {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Parameters are numbered from 1, as in SQLite.
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, int64_t(value)); }
  Statement& bind(int index, bool value) { return bind(index, int64_t(value ? 1 : 0)); }
  Statement& bind(int index, std::nullopt_t);
  Statement& bind(int index, const std::optional<std::string>& value);

  template <class... Values>
  Statement& bindAll(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // True while a row is available; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  // Columns are numbered from 0.
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  int64_t integer(int column) const;
  bool flag(int column) const { return integer(column) != 0; }
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  // Opens (creating when missing) and applies the versions of `schema` the file lacks. Throws
  // when the file was written by a newer server or the schema skips a version.
  Db(const std::filesystem::path& file, const Schema& schema);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;

  // Rolls back unless committed.
  class Transaction {
   public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

   private:
    Db& db_;
    bool done_ = false;
  };

 private:
  void migrate(const Schema& schema);
  void execConstant(const char* sql);

  sqlite3* db_ = nullptr;
};

}  // namespace orvane::server
