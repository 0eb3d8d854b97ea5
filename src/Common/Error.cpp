/*
 * Turns the product's Windows error codes into fixed Turkish texts and raises them as ZevaError.
 * The numeric code is kept beside the text, so callers such as Commit can still branch on
 * kAlreadyExists or kFileExists without reading the message.
 */
#include "Common/Error.h"

namespace zeva {

// A plain switch over the winerr constants. The texts are string literals, so the result does not
// depend on the machine's language settings.
std::string SystemMessage(int code) {
  switch (code) {
    case winerr::kFileNotFound: return "Sistem belirtilen dosyayı bulamıyor.";
    case winerr::kPathNotFound: return "Sistem belirtilen yolu bulamıyor.";
    case winerr::kTooManyOpenFiles: return "Sistem dosyayı açamıyor.";
    case winerr::kAccessDenied: return "Erişim engellendi.";
    case winerr::kInvalidHandle: return "İşleyici geçersiz.";
    case winerr::kNotEnoughMemory: return "Bu komutu işlemek için yeterli bellek yok.";
    case winerr::kNotSameDevice: return "Sistem dosyayı farklı bir disk sürücüsüne taşıyamaz.";
    case winerr::kNotReady: return "Aygıt hazır değil.";
    case winerr::kSharingViolation:
      return "İşlem dosyaya erişemiyor çünkü dosya başka bir işlem tarafından kullanılıyor.";
    case winerr::kLockViolation:
      return "İşlem dosyaya erişemiyor çünkü başka bir işlem dosyanın bir bölümünü kilitledi.";
    case winerr::kHandleEof: return "Dosyanın sonuna ulaşıldı.";
    case winerr::kHandleDiskFull: return "Disk dolu.";
    case winerr::kNotSupported: return "İstek desteklenmiyor.";
    case winerr::kBadNetPath: return "Ağ yolu bulunamadı.";
    case winerr::kNetworkBusy: return "Ağ meşgul.";
    case winerr::kUnexpectedNetError: return "Beklenmeyen bir ağ hatası oluştu.";
    case winerr::kNetNameDeleted: return "Belirtilen ağ adı artık kullanılamıyor.";
    case winerr::kBadNetName: return "Ağ adı bulunamıyor.";
    case winerr::kFileExists: return "Dosya var.";
    case winerr::kInvalidPassword: return "Belirtilen ağ parolası doğru değil.";
    case winerr::kInvalidParameter: return "Parametre yanlış.";
    case winerr::kDiskFull: return "Diskte yeterli alan yok.";
    case winerr::kInvalidName: return "Dosya adı, dizin adı veya birim etiketi sözdizimi yanlış.";
    case winerr::kDirNotEmpty: return "Dizin boş değil.";
    case winerr::kAlreadyExists: return "Zaten varolan bir dosya oluşturulamaz.";
    case winerr::kFilenameTooLong: return "Dosya adı veya uzantısı çok uzun.";
    case winerr::kWaitTimeout: return "Bekleme işleminin süresi doldu.";
    case winerr::kIoDevice: return "G/Ç aygıtı hatası nedeniyle istek gerçekleştirilemedi.";
    case winerr::kCantAccessFile: return "Dosyaya sistem tarafından erişilemiyor.";
    case winerr::kCancelled: return "İşlem kullanıcı tarafından iptal edildi.";
    case winerr::kSessionCredentialConflict:
      return "Aynı kullanıcı tarafından, birden fazla kullanıcı adı kullanılarak bir sunucuya "
             "veya paylaşılan kaynağa yapılan birden çok bağlantıya izin verilmez.";
    case winerr::kLogonFailure: return "Kullanıcı adı veya parola hatalı.";
    // Any code without a case falls here with its decimal value in the text, kNone among them;
    // code 1, for instance, yields "Bilinmeyen sistem hatası (kod 1).".
    default: return "Bilinmeyen sistem hatası (kod " + std::to_string(code) + ").";
  }
}

void ThrowSystemError(int code, const std::string& path) {
  std::string message = SystemMessage(code);
  // The path is appended only when one was given, so a call without a path gives exactly the
  // system text.
  if (!path.empty()) message += " " + path;
  // The code travels inside the exception, so classifying a failure never has to parse the Turkish
  // message.
  throw ZevaError(message, code);
}

}  // namespace zeva
