#include "programming_fault.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace kzd {
namespace {

void DefaultHandler(const char* what) {
#ifndef NDEBUG
  std::fprintf(stderr, "programming fault: %s\n", what);
  std::abort();
#else
  // Once per kind: a fault in a loop must not flood the terminal or the journal.
  static std::set<std::string> reported;
  if (reported.insert(what).second) {
    std::fprintf(stderr, "programming fault: %s\n", what);
  }
#endif
}

ProgrammingFaultHandler& Handler() {
  static ProgrammingFaultHandler handler = DefaultHandler;
  return handler;
}

}  // namespace

void ReportProgrammingFault(const char* what) {
  // A copy: the handler may replace itself.
  const ProgrammingFaultHandler handler = Handler();
  handler(what);
}

ScopedProgrammingFaultHandler::ScopedProgrammingFaultHandler(ProgrammingFaultHandler handler)
    : earlier_(std::move(Handler())) {
  Handler() = std::move(handler);
}

ScopedProgrammingFaultHandler::~ScopedProgrammingFaultHandler() {
  Handler() = std::move(earlier_);
}

}  // namespace kzd
