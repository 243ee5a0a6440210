// A program's result where a --json run prints one JSON value or nothing.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_program.h"

namespace kzd::test {

// The exit status, and stdout: nothing when `out` is null, else exactly that JSON value.
inline void ExpectJsonResult(const ProgramResult& result, int exitCode, const nlohmann::json& out) {
  EXPECT_EQ(result.exitCode, exitCode) << result.err;
  if (out.is_null()) {
    EXPECT_EQ(result.out, "");
    return;
  }
  const nlohmann::json printed = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(printed.is_discarded()) << result.out;
  EXPECT_EQ(printed, out);
}

}  // namespace kzd::test
