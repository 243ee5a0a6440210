// How the core reports a call its caller should never make (a second reply wait while one is
// pending, for one): loudly, without losing what is already running. The call itself is
// refused by its own rules; this only makes the fault seen. By default a debug build stops
// at once with the message, and a release build writes it to stderr once per kind and goes
// on. Tests install their own handler to see the refusal as the released program would.
#pragma once

#include <functional>

namespace kzd {

using ProgrammingFaultHandler = std::function<void(const char* what)>;

// Reports the fault through the handler in force.
void ReportProgrammingFault(const char* what);

// Replaces the handler for as long as this object lives, then puts the earlier one back.
class ScopedProgrammingFaultHandler {
 public:
  explicit ScopedProgrammingFaultHandler(ProgrammingFaultHandler handler);
  ~ScopedProgrammingFaultHandler();
  ScopedProgrammingFaultHandler(const ScopedProgrammingFaultHandler&) = delete;
  ScopedProgrammingFaultHandler& operator=(const ScopedProgrammingFaultHandler&) = delete;

 private:
  ProgrammingFaultHandler earlier_;
};

}  // namespace kzd
