// The stack-trace text of the log: what was thrown, what it wrapped, and where it was caught.
#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "conversion/batch_job.hpp"
#include "platform/platform.hpp"

namespace vellumo {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

void describe(std::exception_ptr error, std::string& out, int depth) {
  const char* lead = depth == 0 ? "  " : "  caused by ";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    out += lead;
    out += demangle(typeid(e).name());
    out += ": ";
    out += e.what();
    out += '\n';
    // Bounded, in case of a pathological chain.
    if (depth < 16) {
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        describe(std::current_exception(), out, depth + 1);
      }
    }
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    out += lead;
    out += type ? demangle(type->name()) : std::string("unknown exception");
    out += '\n';
  }
}

}  // namespace

std::string _trace(std::string_view where) {
  std::string out = "Traceback (caught in ";
  out += where;
  out += "):\n";
  if (std::exception_ptr error = std::current_exception()) {
    describe(error, out, 0);
  } else {
    out += "  (no exception in flight)\n";
  }
  out += platform::backtrace_text();
  if (out.back() != '\n') out += '\n';
  return out;
}

}  // namespace vellumo
