// The QApplication every GUI test runs under, made before the first test and destroyed after
// the last. Linked into each GUI test program beside gtest's own main.
//
// The program also gets a runtime folder of its own (XDG_RUNTIME_DIR, mode 0700), so that the
// single-instance locks of tests never meet those of a tool the user is running.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>
#include <optional>

#include "modal_watch.h"
#include "private_runtime_dir.h"

namespace {

class QtAppEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    kzd::test::WatchExpired() = [](const std::string& what) { ADD_FAILURE() << what; };
    runtimeDir_.emplace();
    // Windows stay off any display, also when the program is run by hand.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    runtimeDir_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "kzd-gui-test";
  char* argv_[2] = {name_, nullptr};
  std::optional<kzd::test::PrivateRuntimeDir> runtimeDir_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
