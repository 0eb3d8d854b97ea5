/*
 * Table tests for LongPaths. Io turns absolute drive and share paths into extended-length form,
 * Plain strips that prefix again, Relative names a file below a root, Target joins a root with a
 * checked relative name, and IsPlainName screens single names. Each case goes through ErrorText,
 * so one expected string holds either the returned path or the ZevaError message. An empty error
 * means the call returned, and its result is compared instead.
 */
#include <gtest/gtest.h>

#include "Engine/ErrorText.h"
#include "LongPaths/LongPaths.h"

namespace zeva {
namespace {

using test::ErrorText;

// The input is optional so that an absent path (nullopt) can be tested next to the empty string;
// both get the same refusal.
struct PathCase {
  std::optional<std::string> input;
  std::string expected;  // result, or the refusal's message
};

TEST(LongPathsIo, ExtendsDriveUncAndExtendedPathsAndNothingElse) {
  const PathCase cases[] = {
      {R"(D:\Veri\alt)", R"(\\?\D:\Veri\alt)"},
      {R"(D:/Veri/alt/)", R"(\\?\D:\Veri\alt\)"},
      {R"(d:\)", R"(\\?\d:\)"},
      {R"(\\NAS\Yedek\x)", R"(\\?\UNC\NAS\Yedek\x)"},
      {R"(\\NAS/Yedek/x)", R"(\\?\UNC\NAS/Yedek/x)"},  // slashes of a share stay
      {R"(\\?\D:\x)", R"(\\?\D:\x)"},
      {R"(\\?\UNC\NAS\Yedek)", R"(\\?\UNC\NAS\Yedek)"},
      // Names are used exactly: no trimming, no resolving, no collapsing.
      {R"(D:\a\..\b\.\ c \\d. )", R"(\\?\D:\a\..\b\.\ c \\d. )"},
      {std::nullopt, "Boş dosya yolu."},
      {"", "Boş dosya yolu."},
      {"D:", "Mutlak Windows yolu gerekli: D:"},
      {"D:Veri", "Mutlak Windows yolu gerekli: D:Veri"},
      {R"(Veri\alt)", R"(Mutlak Windows yolu gerekli: Veri\alt)"},
      {R"(\Veri)", R"(Mutlak Windows yolu gerekli: \Veri)"},
      {R"( D:\Veri)", R"(Mutlak Windows yolu gerekli:  D:\Veri)"},
      {R"(1:\Veri)", R"(Mutlak Windows yolu gerekli: 1:\Veri)"},
      {"/srv/veri", "Mutlak Windows yolu gerekli: /srv/veri"},
  };
  for (const PathCase& c : cases) {
    std::string actual;
    // ErrorText returns empty text only when Io returned, so actual is meaningful exactly when
    // error is empty.
    std::string error = ErrorText([&] { actual = LongPaths::Io(c.input); });
    // value_or labels the nullopt case in a failure message, since it has no text of its own.
    EXPECT_EQ(error.empty() ? actual : error, c.expected) << c.input.value_or("(yok)");
  }
}

TEST(LongPathsPlain, RemovesOnlyTheExtendedPrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(\\?\D:\Veri)", R"(D:\Veri)"},
      {R"(\\?\UNC\NAS\Yedek)", R"(\\NAS\Yedek)"},
      {R"(\\?\unc\NAS\Yedek)", R"(\\NAS\Yedek)"},
      {R"(D:\Veri)", R"(D:\Veri)"},
      {R"(\\NAS\Yedek)", R"(\\NAS\Yedek)"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(LongPaths::Plain(input), expected);

  // Io followed by Plain round-trips to the backslashed input, so D:/Veri/alt comes back as
  // D:\Veri\alt.
  EXPECT_EQ(LongPaths::Plain(LongPaths::Io("D:/Veri/alt")), R"(D:\Veri\alt)");
  EXPECT_EQ(LongPaths::Plain(LongPaths::Io(R"(\\NAS\Yedek\a)")), R"(\\NAS\Yedek\a)");
}

struct RelativeCase {
  std::string root;
  std::string child;
  std::string expected;  // relative name, or the refusal's message
};

TEST(LongPathsRelative, NamesTheChildBelowTheRoot) {
  const std::string outside = "Hedef kaynak klasörünün dışına çıkıyor: ";
  // Root and child are compared ignoring case, Turkish letters included, with trailing root
  // separators and the extended prefix set aside. The child must lie strictly below the root. The
  // root itself, a sibling that only begins alike and another drive are refused, and the message
  // quotes the child without \\?\.
  const RelativeCase cases[] = {
      {R"(D:\Veri)", R"(D:\Veri\alt\a.txt)", R"(alt\a.txt)"},
      {R"(D:\Veri\\)", R"(D:\Veri\a.txt)", "a.txt"},
      {R"(D:\)", R"(D:\a.txt)", "a.txt"},  // a drive root keeps one backslash
      {R"(d:/veri)", R"(D:\VERI\Alt\a.txt)", R"(Alt\a.txt)"},
      {R"(\\NAS\Yedek)", R"(\\nas\yedek\x\y)", R"(x\y)"},
      {R"(\\?\D:\Veri)", R"(D:\Veri\a)", "a"},
      {R"(D:\Şirket)", R"(D:\şirket\Rapor.xlsx)", "Rapor.xlsx"},
      // "ı" is two bytes and "I" one: the match is measured in characters.
      {R"(D:\IŞIK)", R"(D:\ışık\dosya)", "dosya"},
      {R"(D:\ışık)", R"(D:\IŞIK\dosya)", "dosya"},
      {R"(D:\Veri)", R"(D:\Veri)", outside + R"(D:\Veri)"},
      {R"(D:\Veri)", R"(D:\Veri\)", outside + R"(D:\Veri\)"},
      {R"(D:\Veri)", R"(D:\Veri2\a)", outside + R"(D:\Veri2\a)"},
      {R"(D:\Veri)", R"(E:\Veri\a)", outside + R"(E:\Veri\a)"},
      {R"(D:\Veri)", R"(\\?\D:\Diger\a)", outside + R"(D:\Diger\a)"},
      {R"(D:\İ)", R"(D:\i\a)", outside + R"(D:\i\a)"},  // "i" is "I", not "İ"
  };
  for (const RelativeCase& c : cases) {
    std::string actual;
    std::string error = ErrorText([&] { actual = LongPaths::Relative(c.root, c.child); });
    EXPECT_EQ(error.empty() ? actual : error, c.expected) << c.root << " | " << c.child;
  }
  // An empty root gets the blank-path refusal rather than the outside-the-root one.
  EXPECT_EQ(ErrorText([] { LongPaths::Relative("", R"(D:\a)"); }), "Boş dosya yolu.");
}

TEST(LongPathsTarget, JoinsCheckedNamesAndRefusesEscapingOnes) {
  const std::string refused = "Geçersiz göreli dosya adı.";
  // The child must be a relative name. Blank text, a leading separator, a drive colon and any . or
  // .. segment are refused, while names that merely start with dots pass. A relative root is
  // refused by the absolute-path check, which quotes the joined text.
  const RelativeCase cases[] = {
      {R"(E:\Yedek)", R"(alt\a.txt)", R"(\\?\E:\Yedek\alt\a.txt)"},
      {R"(E:\Yedek\)", "a.txt", R"(\\?\E:\Yedek\a.txt)"},
      {"E:/Yedek/", "a.txt", R"(\\?\E:\Yedek\a.txt)"},
      {R"(\\?\E:\Yedek)", "a", R"(\\?\E:\Yedek\a)"},
      {R"(\\NAS\Yedek)", R"(a b.\x. )", R"(\\?\UNC\NAS\Yedek\a b.\x. )"},
      {R"(E:\Yedek)", ".gizli", R"(\\?\E:\Yedek\.gizli)"},
      {R"(E:\Yedek)", "", refused},
      {R"(E:\Yedek)", " \t", refused},
      {R"(E:\Yedek)", R"(\a)", refused},
      {R"(E:\Yedek)", "/a", refused},
      {R"(E:\Yedek)", "C:a", refused},
      {R"(E:\Yedek)", R"(C:\Windows)", refused},
      {R"(E:\Yedek)", "ğ:a", refused},  // second character, not second byte
      {R"(E:\Yedek)", "..", refused},
      {R"(E:\Yedek)", R"(..\a)", refused},
      {R"(E:\Yedek)", R"(a\..\..\x)", refused},  // a climb anywhere in the name
      {R"(E:\Yedek)", "a/../x", refused},
      {R"(E:\Yedek)", R"(a\.\x)", refused},
      {R"(E:\Yedek)", R"(a\.)", refused},
      // Names that merely begin with dots are ordinary names.
      {R"(E:\Yedek)", "..veri.txt", R"(\\?\E:\Yedek\..veri.txt)"},
      {R"(E:\Yedek)", R"(...\.a\b..)", R"(\\?\E:\Yedek\...\.a\b..)"},
      {"Yedek", "a", R"(Mutlak Windows yolu gerekli: Yedek\a)"},
  };
  for (const RelativeCase& c : cases) {
    std::string actual;
    std::string error = ErrorText([&] { actual = LongPaths::Target(c.root, c.child); });
    EXPECT_EQ(error.empty() ? actual : error, c.expected) << c.root << " | " << c.child;
  }
}

TEST(LongPathsIsPlainName, ListedNamesThatWindowsReadsAsSomethingElseAreNotNames) {
  for (const char* name : {"a.txt", "..notlar.txt", "...", ".gizli", "sonu nokta.", " boşluk ",
                           "not:ta.txt", "ğüşıöç"})
    EXPECT_TRUE(LongPaths::IsPlainName(name)) << name;
  // A colon counts only at the second character, and that position counts characters, so
  // not:ta.txt is a name but ğ:x, where ğ takes two bytes, is not.
  for (const char* name : {"", ".", "..", R"(a\b)", R"(d\..\..\etc)", "\\", "a/b", "C:x", "c:",
                           "ğ:x"})
    EXPECT_FALSE(LongPaths::IsPlainName(name)) << name;
}

}  // namespace
}  // namespace zeva
