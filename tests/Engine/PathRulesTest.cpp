/*
 * Table tests for BackupEngine::Normalize and EqualOrChild. Normalize turns a job's source or
 * target text into one canonical absolute form or refuses it. EqualOrChild decides from the text
 * alone whether one path is, or lies below, another.
 */
#include <gtest/gtest.h>

#include "BackupEngine/BackupEngine.h"
#include "Engine/ErrorText.h"

namespace zeva {
namespace {

using test::ErrorText;

struct NormalizeCase {
  std::optional<std::string> input;
  std::string expected;  // canonical form, or the refusal's message
};

TEST(Normalize, ResolvesJobPathsLexically) {
  const NormalizeCase cases[] = {
      {R"(D:\Veri)", R"(D:\Veri)"},
      {"  D:\\Veri\\  ", R"(D:\Veri)"},
      {"\u00A0D:\\Veri\u00A0", R"(D:\Veri)"},
      {"D:/Veri/alt/", R"(D:\Veri\alt)"},
      {R"(D:\)", "D:"},
      {"d:/", "d:"},
      {R"(D:\Veri\.\alt\..\x)", R"(D:\Veri\x)"},
      {R"(D:\..\..\Veri)", R"(D:\Veri)"},  // never above the drive root
      {R"(D:\Veri\\\alt//x)", R"(D:\Veri\alt\x)"},
      {R"(D:\Veri\..)", "D:"},
      {R"(\\NAS\Yedek)", R"(\\NAS\Yedek)"},
      {R"(\\NAS\Yedek\)", R"(\\NAS\Yedek)"},
      {R"(\\NAS\Yedek\..\..\x)", R"(\\NAS\Yedek\x)"},  // never above the share
      {R"(\\NAS/Yedek/a)", R"(\\NAS\Yedek\a)"},
      {R"(\\\NAS\\Yedek)", R"(\\NAS\Yedek)"},
  };
  for (const NormalizeCase& c : cases) {
    std::string actual;
    std::string error = ErrorText([&] { actual = BackupEngine::Normalize(c.input); });
    EXPECT_EQ(error.empty() ? actual : error, c.expected) << c.input.value_or("(yok)");
  }
}

TEST(Normalize, RefusesBlankRelativeExtendedAndDevicePaths) {
  const std::string blank = "Kaynak ve hedef belirtilmeli.";
  const std::string notFull = R"(Tam yol kullanın (örneğin D:\Veriler veya \\Sunucu\Paylasim).)";
  const std::string invalidName = "Dosya adı, dizin adı veya birim etiketi sözdizimi yanlış. ";
  // Blank text, relative, rooted and drive-relative forms, extended and device prefixes, and a
  // share spelt with forward slashes are refused. A share lacking server or share name, or whose
  // .. would consume the share, gets the invalid-name message with the input appended after its
  // trailing space.
  const NormalizeCase cases[] = {
      {std::nullopt, blank},
      {"", blank},
      {" \t\u00A0", blank},
      {R"(Veri\alt)", notFull},
      {R"(\Veri)", notFull},
      {"D:", notFull},
      {"D:Veri", notFull},
      {R"(\\?\D:\Veri)", notFull},
      {R"(\\?\UNC\NAS\Yedek)", notFull},
      {R"(\\.\PhysicalDrive0)", notFull},
      {"//NAS/Yedek", notFull},
      // A share path needs a server and a share to resolve against.
      {R"(\\)", invalidName + R"(\\)"},
      {R"(\\NAS)", invalidName + R"(\\NAS)"},
      {R"(\\NAS\)", invalidName + R"(\\NAS\)"},
      {R"(\\NAS\..\x)", invalidName + R"(\\NAS\..\x)"},
  };
  // Only the error text is checked; a call that returns gives empty text, which never equals a
  // refusal.
  for (const NormalizeCase& c : cases)
    EXPECT_EQ(ErrorText([&] { BackupEngine::Normalize(c.input); }), c.expected)
        << c.input.value_or("(yok)");
}

struct NestingCase {
  std::string path;
  std::string parent;
  bool expected;
};

TEST(EqualOrChild, DecidesNestingOnTextIgnoringCase) {
  // Nesting is decided case-insensitively and only at a separator, so D:\Veri2 is not below
  // D:\Veri. Inputs are expected to be normalised already, which is why a slashed parent does not
  // match.
  const NestingCase cases[] = {
      {R"(D:\Veri)", R"(D:\Veri)", true},
      {R"(d:\veri)", R"(D:\VERI)", true},
      {R"(D:\Veri\alt)", R"(D:\Veri)", true},
      {R"(D:\Veri\alt)", R"(D:\Veri\)", true},
      {R"(D:\Veri\alt)", "D:/Veri/", false},  // slashes are not turned: Normalize does that
      {R"(D:\Veri)", "D:", true},  // a normalised drive root holds everything on it
      {R"(D:\Şirket\a)", R"(D:\şirket)", true},
      {R"(\\NAS\Yedek\a)", R"(\\nas\yedek)", true},
      {R"(D:\Veri)", R"(D:\Veri\alt)", false},
      {R"(D:\Veri2)", R"(D:\Veri)", false},  // a sibling that merely begins alike
      {R"(D:\Veri alt)", R"(D:\Veri)", false},
      {R"(E:\Veri)", R"(D:\Veri)", false},
      {R"(Z:\Yedek)", R"(\\NAS\Yedek)", false},  // a mapped drive is another place
  };
  for (const NestingCase& c : cases)
    EXPECT_EQ(BackupEngine::EqualOrChild(c.path, c.parent), c.expected)
        << c.path << " | " << c.parent;
}

}  // namespace
}  // namespace zeva
