/*
 * Describes the exception currently being handled. The type name comes from the C++ ABI and is
 * demangled when possible; the message is what() when the exception is a std::exception.
 */
#include "Program/ErrorText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace zeva::Program {
namespace {

// __cxa_demangle allocates with malloc, hence the std::free deleter. On any failure the mangled
// name is returned unchanged.
std::string Demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

}  // namespace

ErrorText DescribeCurrentException() {
  ErrorText text;
  const std::type_info* type = abi::__cxa_current_exception_type();
  text.type = type ? Demangle(type->name()) : "unknown";
  // Rethrowing is the only way to reach what(). For a type not derived from std::exception, the
  // message stays empty.
  try {
    throw;
  } catch (const std::exception& e) {
    text.message = e.what();
  } catch (...) {
  }
  text.full = text.type + ": " + text.message;
  return text;
}

}  // namespace zeva::Program
