#include "Platform/linux/SmbPath.h"

#include <string_view>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::platform::linux_impl {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes of UTF-8 sequences go through as they are: the client takes names
// in UTF-8 and decodes only ASCII escapes reliably.
bool IsPlain(unsigned char c) {
  // Space, '~' and bytes of 0x80 and above pass through here; IsServerName narrows this set
  // further.
  return c >= 0x80 || c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Each other byte becomes "%" plus two upper-case hex digits: "a#b" gives "a%23b", and '%' itself
// becomes "%25", so a name never carries an escape the client would decode.
std::string Encode(const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (IsPlain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Rejects the empty name and keeps only ASCII letters, digits, '-', '.' and '_'; for example,
// "srv:445" fails on ':'.
bool IsServerName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!IsPlain(c) || c == '~' || c == ' ' || c >= 0x80) return false;
  }
  return true;
}

// What follows the UNC marker: "server\share\..." (without the leading separators).
std::string_view UncBody(std::string_view path) {
  bool prefixed = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                  (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
  if (prefixed) {
    std::string_view rest = path.substr(4);
    // For "\\?\UNC\srv\share" the body is "\srv\share", and ParseUncPath drops the empty part the
    // leading separator yields. "\\?\UNC" alone gives an empty but non-null view, unlike the null
    // view returned for "\\?\C:\x".
    if (rest.size() >= 3 && StartsWithIgnoreCase(rest, "UNC") &&
        (rest.size() == 3 || IsSeparator(rest[3])))
      return rest.substr(3);
    return {};
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return path.substr(2);
  return {};
}

}  // namespace

bool IsUncPath(const std::string& path) {
  bool prefixed = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                  (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
  // A drive path in extended form has no UNC body (a null view).
  if (prefixed) return UncBody(path).data() != nullptr;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

UncPath ParseUncPath(const std::string& path) {
  std::string_view body = UncBody(path);
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs to i == size so the last component is flushed. Empty parts from doubled or
  // trailing separators are dropped, so "\\srv\\share\a\" gives srv, share and a.
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || IsSeparator(body[i])) {
      if (i > start) parts.emplace_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 2) ThrowSystemError(winerr::kBadNetPath, path);
  if (!IsServerName(parts[0])) ThrowSystemError(winerr::kInvalidName, path);
  UncPath unc;
  unc.server = parts[0];
  unc.share = parts[1];
  // Starts at 0 so "." and ".." are refused as server and share too, not only as folders; parts
  // from index 2 on become folders.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == "..") ThrowSystemError(winerr::kInvalidName, path);
    if (i >= 2) unc.folders.push_back(std::move(parts[i]));
  }
  return unc;
}

std::string UncPath::Url() const {
  std::string url = "smb://" + server + "/" + Encode(share);
  for (const auto& name : folders) url += "/" + Encode(name);
  return url;
}

std::string UncPath::ParentUrl() const {
  UncPath parent = *this;
  if (!parent.folders.empty()) parent.folders.pop_back();
  return parent.Url();
}

std::string UncPath::Root() const { return "\\\\" + server + "\\" + share; }

}  // namespace zeva::platform::linux_impl
