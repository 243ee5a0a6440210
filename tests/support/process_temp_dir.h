// Scratch files of one test process. Tests run side by side (ctest -j), each in a process of
// its own, and a fixed name under the temporary folder would be one file for all of them: one
// test's set-up would remove what another had just written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kzd::test {

// A folder of this process's own under the temporary folder, made on first use and removed
// when the process ends.
inline const std::string& ProcessTempDir() {
  struct Folder {
    pid_t owner = getpid();
    std::string path = ::testing::TempDir() + "kzd-test-" + std::to_string(owner);
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      // A forked child that ends normally leaves its parent's folder alone.
      if (getpid() == owner) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace kzd::test
