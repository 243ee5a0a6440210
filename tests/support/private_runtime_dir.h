// A runtime folder of the test program's own (mode 0700) that XDG_RUNTIME_DIR points at while it
// exists, so that the single-instance locks of tests never meet those of a tool the user is
// running. Removed with everything in it when destroyed.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kzd::test {

class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kzd-gui-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
  }
  ~PrivateRuntimeDir() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  // Empty where the folder could not be made (XDG_RUNTIME_DIR is then left as it was).
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kzd::test
