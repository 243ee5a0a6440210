// The guard around kzd01ctl's verbs: what a script and the operator see when a verb throws.
#include "verb_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kzd::cli {
namespace {

TEST(VerbGuardTest, AnExceptionEndsWithAMessageAndTheFailureStatus) {
  struct Case {
    const char* name;
    std::function<int()> run;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a verb that returns", [] { return 3; }, 3, ""},
      // What a name that is no UTF-8 once did on its way into JSON.
      {"JSON that cannot be printed",
       [] {
         const nlohmann::json name = std::string("\xFF\xFE-holder");
         return static_cast<int>(name.dump().size());
       },
       1,
       "kzd01ctl: internal error: [json.exception.type_error.316] invalid UTF-8 byte at index 0: "
       "0xFF\n"},
      {"a text with a terminal control",
       []() -> int { throw std::runtime_error("no \x1B[2J here"); }, 1,
       "kzd01ctl: internal error: no \\x1B[2J here\n"},
      {"an exception of no standard type", []() -> int { throw 42; }, 1,
       "kzd01ctl: internal error: an exception of unknown type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const int status = RunGuarded(c.run);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace
}  // namespace kzd::cli
