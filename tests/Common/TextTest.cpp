/*
 * Checks the text helpers in Common/Text.h against fixed tables of inputs and expected outputs. It
 * covers locale-free upper-casing and the case-insensitive comparisons built on it, trimming and
 * blank checks that count Unicode white space, strict 32-bit decimal parsing, substring
 * replacement, lower-case hex and random GUID strings. Each table test loops over its rows and
 * streams the input into the failure message, so a failing row can be identified. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <set>

#include "Common/Text.h"

namespace zeva {
namespace {

struct UpperCase {
  const char* text;
  const char* upper;
};

// Culture-independent: "i" becomes "I" (not "İ"), "ı" becomes "I", and the
// result never depends on the machine's locale.
TEST(UpperInvariant, MapsTurkishLettersWithoutCulture) {
  // Rows mix UTF-8 letters, whose upper forms need different byte sequences, with path-like
  // inputs. The last row shows that a byte which is not valid UTF-8 is copied through rather than
  // dropped or rejected.
  const UpperCase cases[] = {
      {"", ""},
      {"abc", "ABC"},
      {"i", "I"},
      {"ı", "I"},
      {"İ", "İ"},
      {"I", "I"},
      {"ş", "Ş"},
      {"ğ", "Ğ"},
      {"ç", "Ç"},
      {"ö", "Ö"},
      {"ü", "Ü"},
      {"ß", "ß"},  // simple mapping: no "SS"
      {"c:\\veri\\şirket ığdır", "C:\\VERI\\ŞIRKET IĞDIR"},
      {"\\\\?\\unc\\nas", "\\\\?\\UNC\\NAS"},
      {"a\xff" "b", "A\xff" "B"},  // a stray byte passes through
  };
  for (const UpperCase& c : cases) EXPECT_EQ(UpperInvariant(c.text), c.upper) << c.text;
}

TEST(UpperInvariant, ComparisonsFollowTheMapping) {
  // Both sides pass through the same upper-casing before comparing. So "i" and "ı" both become "I"
  // and match, while an unchanged "İ" cannot match "I".
  EXPECT_FALSE(EqualsIgnoreCase("D:\\Şirket", "d:\\şİRKET"));  // "İ" stays "İ"
  EXPECT_TRUE(EqualsIgnoreCase("D:\\Şirket", "d:\\şIRKET"));
  EXPECT_TRUE(EqualsIgnoreCase("ı", "i"));
  EXPECT_FALSE(EqualsIgnoreCase("İ", "i"));
  // Different lengths do not compare equal, even when one text is a prefix of the other.
  EXPECT_FALSE(EqualsIgnoreCase("a", "ab"));

  EXPECT_TRUE(StartsWithIgnoreCase("D:\\Veri\\x", "d:\\VERI\\"));
  // An empty prefix matches any text.
  EXPECT_TRUE(StartsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(StartsWithIgnoreCase("ab", "abc"));
  // The prefix is matched character by character, so the trailing separator in the prefix keeps
  // "Veri2" from matching.
  EXPECT_FALSE(StartsWithIgnoreCase("D:\\Veri2", "D:\\Veri\\"));
}

struct TrimCase {
  const char* text;
  const char* trimmed;
};

TEST(Trim, RemovesAsciiAndUnicodeBlanksAtBothEnds) {
  // Only white space at the ends is removed. Runs of blanks inside the text are kept as typed, as
  // the last row shows.
  const TrimCase cases[] = {
      {"", ""},
      {"   ", ""},
      {" a ", "a"},
      {"\t\r\n a b \n", "a b"},
      {"\u00A0veri\u00A0", "veri"},          // no-break space
      {"\u3000\u2003x\u2009\u202F", "x"},    // ideographic, em, thin, narrow no-break
      {"\u0085x\u2028", "x"},                // next line, line separator
      {"\u200Bx\u200B", "\u200Bx\u200B"},    // zero-width space is not white space
      {"\uFEFFx", "\uFEFFx"},                // nor the byte-order mark
      {" iç boşluk  kalır ", "iç boşluk  kalır"},
  };
  for (const TrimCase& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
}

TEST(Trim, BlankMeansNothingButWhiteSpace) {
  // IsBlank takes an optional string, and an absent value counts as blank just as an empty one
  // does.
  EXPECT_TRUE(IsBlank(std::optional<std::string>()));
  EXPECT_TRUE(IsBlank(std::optional<std::string>("")));
  EXPECT_TRUE(IsBlank("\u00A0 \t"));
  EXPECT_FALSE(IsBlank(std::optional<std::string>(" x ")));
  // A lone zero-width space is not blank, which agrees with Trim leaving it in place.
  EXPECT_FALSE(IsBlank("\u200B"));
}

struct IntCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(ParseInt32, AcceptsOnlyDecimalsInRange) {
  // The text is trimmed before parsing, one leading sign is allowed, and leading zeros are fine.
  // Anything else makes the whole parse return nullopt, never a partial value. 2147483647 and
  // -2147483648 are the int32_t ends; one past either end, or a 20-digit value, is refused rather
  // than wrapped.
  const IntCase cases[] = {
      {"0", 0},
      {"  42 ", 42},
      {"\u00A05\u00A0", 5},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
      {"--1", std::nullopt},
      {"١٢", std::nullopt},  // other scripts' digits are not decimals here
  };
  for (const IntCase& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << c.text;
}

TEST(TextHelpers, ReplaceAllAndHex) {
  EXPECT_EQ(ReplaceAll("C:/a//b", "/", "\\"), "C:\\a\\\\b");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // replaced text is not searched again
  // An empty search string returns the input unchanged.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  // Each byte becomes exactly two lower-case digits, so 0x00 gives "00" and 0x0f gives "0f". Four
  // bytes give eight characters.
  EXPECT_EQ(ToLowerHex(bytes, sizeof bytes), "000fa5ff");
}

TEST(TextHelpers, NewGuidIsThirtyTwoLowercaseHexDigitsAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = NewGuid();
    ASSERT_EQ(id.size(), 32u);
    // The id contains only lower-case hex digits, with no hyphens or braces.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id[12], '4') << id;  // random (version 4) GUID
    seen.insert(id);
  }
  // All 100 ids ending up in the set shows that no value repeated across the calls.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace zeva
