/*
 * Produces the texts of the service unit, the polkit policy and the desktop entries by putting the
 * program folder or program path into fixed text or templates. Each path is first checked for line
 * breaks, and for the unit also for characters systemd would reinterpret. It is then escaped for
 * its target format: XML entities for the policy, quoting and backslash doubling for desktop
 * entries.
 */
#include "Maintenance/SystemEntries.h"

#include "Common/Error.h"

namespace zeva::maintenance {
namespace {

constexpr const char* kInstallDirMark = "@ZEVA_INSTALL_DIR@";
constexpr const char* kDefaultProgramFolder = "/opt/ZevaBilgisayarYedekleme";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

void RequireNoLineBreak(const std::string& path) {
  // A line break would end the key line or the XML line and let the rest of the path start a new
  // one.
  if (path.find_first_of("\r\n") != std::string::npos)
    throw ZevaError("Program klasörü satır sonu içeremez: " + path);
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop entry string value: backslashes doubled, nothing else special
// once line breaks are refused.
std::string DesktopValue(const std::string& text) {
  RequireNoLineBreak(text);
  return ReplaceAll(text, "\\", "\\\\");
}

}  // namespace

std::string ServiceUnit(const std::string& unitTemplate, const std::string& programFolder) {
  // systemd splits ExecStart at blanks and expands '%' and '$'; a path with
  // such characters would run something else.
  if (programFolder.empty() || programFolder[0] != '/' ||
      programFolder.find_first_of(" \t\r\n\"'\\%$;") != std::string::npos)
    throw ZevaError("Hizmet için uygun olmayan program klasörü: " + programFolder);
  return ReplaceAll(unitTemplate, kInstallDirMark, programFolder);
}

std::string PolkitPolicy(const std::string& policyTemplate, const std::string& programFolder) {
  RequireNoLineBreak(programFolder);
  // Only the default folder followed by "/" is replaced, so only paths inside it change; the new
  // folder is XML-escaped, so "&" becomes "&amp;".
  return ReplaceAll(policyTemplate, std::string(kDefaultProgramFolder) + "/",
                    XmlEscaped(programFolder) + "/");
}

std::string DesktopExec(const std::string& program) {
  RequireNoLineBreak(program);
  std::string quoted = "\"";
  for (char c : program) {
    // Escaping happens in two layers: inside the Exec quotes, a quote, backtick, $ or backslash
    // gets a backslash and % becomes %%, then DesktopValue doubles every backslash, so /a$b ends
    // as "/a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return DesktopValue(quoted);
}

std::string TrayAutostartEntry(const std::string& trayProgram) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zeva Bilgisayar Yedekleme Sistem Tepsisi\n"
         "Comment=Son yedeklemelerin durumu\n"
         "Exec=" + DesktopExec(trayProgram) + "\n"
         "Icon=ZevaBilgisayarYedekleme\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string LauncherEntry(const std::string& mainProgram, const std::string& programFolder) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zeva Bilgisayar Yedekleme\n"
         "Comment=Zeva Bilgisayar Yedekleme - Hyper-V Sürümü\n"
         "Exec=" + DesktopExec(mainProgram) + "\n"
         "Path=" + DesktopValue(programFolder) + "\n"
         "Icon=ZevaBilgisayarYedekleme\n"
         "Terminal=false\n"
         "Categories=System;Archiving;\n";
}

}  // namespace zeva::maintenance
