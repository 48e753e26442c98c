// Texts of records as they are shown: characters that reorder or hide text are made visible,
// everything else is shown as it came.
#include "api_json.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

TEST(VisibleText, EscapesEveryDeceptiveCharacterAndNothingElse) {
  // Each value fits one UTF-16 unit, so a single QChar can hold it; a code point above U+FFFF
  // would need a surrogate pair.
  const char16_t deceptive[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F,
                                0x061C, 0x200B, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064, 0xFEFF, 0x00AD, 0x2028, 0x2029};
  for (char16_t c : deceptive) {
    const QString escape = QStringLiteral("\\u%1").arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
    EXPECT_EQ(visibleText(QStringLiteral("a") + QChar(c) + QStringLiteral("b")), "a" + escape + "b")
        << std::hex << unsigned(c);
  }
  struct Case {
    const char* name;
    const char* shown;  // UTF-8
    const char* expected;
  };
  // A single backslash here makes the character itself, a doubled one the visible escape text. The
  // neighbours sit just outside the escaped values, such as U+200A before U+200B and U+202F after
  // U+202E, so a range one too wide fails.
  const std::vector<Case> cases = {
      {"an override at the start", "\u202Egnp.exe", "\\u202Egnp.exe"},
      {"several in a row", "a\u200B\u200B\u2060b", "a\\u200B\\u200B\\u2060b"},
      {"at the end", "name\u2069", "name\\u2069"},
      {"a byte order mark inside", "pay\uFEFFpal", "pay\\uFEFFpal"},
      {"non-joiner in Persian", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
       "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
      {"joiners of an emoji family", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"Arabic and Hebrew", "\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD",
       "\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD"},
      {"neighbours of the ranges", "\u200A\u2027\u202F\u205F\uFEFE", "\u200A\u2027\u202F\u205F\uFEFE"},
      {"an escape already written out", "\\u202E", "\\u202E"},
      {"plain text", "Maintenance tonight", "Maintenance tonight"},
      {"empty", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visibleText(QString::fromUtf8(c.shown)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(VisibleText, TextWithoutThemIsNotCopied) {
  const QString plain = QString::fromUtf8("Release 2.0.37 \u00E9t\u00E9 \u05E9\u05DC\u05D5\u05DD");
  // Compares addresses, not characters: QString shares its buffer between copies, so equal
  // pointers mean the result still uses the buffer of the input. The accented and Hebrew letters
  // show that non-ASCII text alone forces no copy.
  EXPECT_EQ(visibleText(plain).constData(), plain.constData());
}

TEST(RecordText, ShownTextsAreEscapedAndOthersReadAsEmpty) {
  const Json record = {{"title", "invoice\u202Egnp.exe"}, {"name", "Orvane"}, {"count", 3}, {"list", {"a"}}};
  EXPECT_EQ(text(record, "title"), QStringLiteral("invoice\\u202Egnp.exe"));
  EXPECT_EQ(text(record, "name"), QStringLiteral("Orvane"));
  // A number is not converted, so 3 reads as empty and not as "3". A null and an empty QString
  // compare equal, so these checks accept either.
  EXPECT_EQ(text(record, "count"), QString());
  EXPECT_EQ(text(record, "list"), QString());
  EXPECT_EQ(text(record, "missing"), QString());
  // The record itself may be of the wrong type: an array has no keys, and an exception here would
  // fail the test.
  EXPECT_EQ(text(Json::array(), "title"), QString());
}

}  // namespace
}  // namespace orvane::test
