// The .deb as a user gets it, built by cpack from this build tree (the ctest fixture
// kzd_package_build): the tests read its listing and control files, unpack it and run the
// programs from there, and install it with dpkg into a scratch root so its post-install step
// runs.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace kzd {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = KZD_VERSION;
constexpr bool kWithGui = KZD_WITH_GUI;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

test::ProgramResult RunTool(const std::vector<std::string>& command) {
  // Through env, so the tools are found on PATH.
  return test::RunProgram("/usr/bin/env", command);
}

std::vector<std::string> Programs() {
  std::vector<std::string> programs = {"kzd01ctl", "kzd01-sim"};
  if (kWithGui) {
    programs.push_back("kzd01-setting-tool");
  }
  return programs;
}

// "Key=value" lines of a desktop entry or a control file.
std::map<std::string, std::string> Fields(const std::string& text, char separator) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(separator);
    if (at != std::string::npos && line[0] != ' ') {
      std::size_t value = at + 1;
      while (value < line.size() && line[value] == ' ') {
        ++value;
      }
      fields[line.substr(0, at)] = line.substr(value);
    }
  }
  return fields;
}

class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/kzd-package-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    scratch_ = folder;
    // Other users must reach the unpacked programs (the capability test runs one as nobody).
    chmod(folder, 0755);
    if (fs::exists(KZD_TEST_PACKAGE_DIR)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(KZD_TEST_PACKAGE_DIR)) {
        if (entry.path().extension() == ".deb") {
          deb_ = entry.path();
        }
      }
    }
    if (deb_.empty()) {
      error_ = std::string("no .deb in ") + KZD_TEST_PACKAGE_DIR +
               ": ctest builds it first (test kzd_package_build)";
      return;
    }
    const test::ProgramResult listing = RunTool({"dpkg-deb", "--contents", deb_});
    listing_ = listing.out;
    if (listing.exitCode != 0 ||
        RunTool({"dpkg-deb", "--extract", deb_, scratch_ + "/unpacked"}).exitCode != 0 ||
        RunTool({"dpkg-deb", "--control", deb_, scratch_ + "/control"}).exitCode != 0) {
      error_ = "dpkg-deb cannot read " + deb_ + ": " + listing.err;
    }
  }

  static void TearDownTestSuite() {
    if (!scratch_.empty()) {
      fs::remove_all(scratch_);
    }
  }

  void SetUp() override { ASSERT_EQ(error_, ""); }

  // The listing's mode and owner columns of each path ("./usr/bin/kzd01ctl").
  static std::map<std::string, std::string> Listing() {
    std::map<std::string, std::string> entries;
    std::istringstream lines(listing_);
    std::string mode, owner, size, date, time, path;
    while (lines >> mode >> owner >> size >> date >> time >> path) {
      entries[path] = mode + " " + owner;
    }
    return entries;
  }

  static std::string scratch_;
  static std::string deb_;
  static std::string listing_;
  static std::string error_;
};

std::string PackageTest::scratch_;
std::string PackageTest::deb_;
std::string PackageTest::listing_;
std::string PackageTest::error_;

TEST_F(PackageTest, HoldsProgramsManPagesCompletionAndTheGuiFiles) {
  const std::map<std::string, std::string> listing = Listing();
  std::map<std::string, std::string> expected = {
      {"./usr/share/man/man1/kzd01ctl.1", "-rw-r--r-- root/root"},
      {"./usr/share/man/man1/kzd01-sim.1", "-rw-r--r-- root/root"},
      {"./usr/share/bash-completion/completions/kzd01ctl", "-rw-r--r-- root/root"},
  };
  for (const std::string& program : Programs()) {
    expected["./usr/bin/" + program] = "-rwxr-xr-x root/root";
  }
  if (kWithGui) {
    expected["./usr/share/applications/kzd01-setting-tool.desktop"] = "-rw-r--r-- root/root";
    expected["./usr/share/icons/hicolor/scalable/apps/kzd01-setting-tool.svg"] =
        "-rw-r--r-- root/root";
    expected["./usr/share/icons/hicolor/32x32/apps/kzd01-setting-tool.png"] =
        "-rw-r--r-- root/root";
    // The whole skin, as the source tree has it.
    const fs::path styles = fs::path(KZD_PACKAGING_DIR).parent_path() / "Styles";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(styles)) {
      if (entry.is_regular_file()) {
        expected["./usr/share/kzd01-setting-tool/Styles/" +
                 entry.path().lexically_relative(styles).string()] = "-rw-r--r-- root/root";
      }
    }
  }
  for (const auto& [path, modeAndOwner] : expected) {
    const auto found = listing.find(path);
    ASSERT_NE(found, listing.end()) << path << " missing from\n" << listing_;
    EXPECT_EQ(found->second, modeAndOwner) << path;
  }
  // Nothing else: no test programs, helpers or files outside /usr.
  for (const auto& [path, modeAndOwner] : listing) {
    if (modeAndOwner[0] != 'd') {
      EXPECT_TRUE(expected.contains(path)) << "unexpected " << path;
    }
  }
}

TEST_F(PackageTest, ProgramsRunFromTheUnpackedFolder) {
  for (const std::string& program : Programs()) {
    const test::ProgramResult result =
        test::RunProgram(scratch_ + "/unpacked/usr/bin/" + program, {"--version"});
    EXPECT_EQ(result.exitCode, 0) << program << "\n" << result.err;
    EXPECT_EQ(result.out, program + " " + kVersion + "\n");
  }
}

TEST_F(PackageTest, DesktopEntryStartsTheGuiInTheFolderHoldingStyles) {
  if (!kWithGui) {
    GTEST_SKIP() << "built without the GUI";
  }
  const std::string root = scratch_ + "/unpacked";
  std::map<std::string, std::string> entry =
      Fields(ReadText(root + "/usr/share/applications/kzd01-setting-tool.desktop"), '=');
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Exec"], "/usr/bin/kzd01-setting-tool");
  EXPECT_TRUE(fs::exists(root + entry["Exec"]));
  // The GUI loads Styles/ProSkin from its working directory.
  ASSERT_EQ(entry["Path"], "/usr/share/kzd01-setting-tool");
  EXPECT_TRUE(fs::exists(root + entry["Path"] + "/Styles/ProSkin/ProSkin.ini"));
  EXPECT_TRUE(fs::exists(root + "/usr/share/icons/hicolor/scalable/apps/" + entry["Icon"] + ".svg"))
      << entry["Icon"];
}

TEST_F(PackageTest, DependsOnDebianPackagesThisSystemHas) {
  std::map<std::string, std::string> control = Fields(ReadText(scratch_ + "/control/control"), ':');
  EXPECT_EQ(control["Package"], "kzd01-setting-tool");
  EXPECT_EQ(control["Version"], kVersion);
  std::istringstream depends(control["Depends"]);
  std::string dependency;
  int count = 0;
  while (std::getline(depends, dependency, ',')) {
    // "libqt6core6 (>= 6.4)": the name, and the relation with its version when there is one.
    std::istringstream parts(dependency);
    std::string name, relation, version;
    parts >> name >> relation >> version;
    const test::ProgramResult installed = RunTool({"dpkg-query", "-W", "-f=${Version}", name});
    ASSERT_EQ(installed.exitCode, 0) << name << " is no installed Debian package";
    if (!relation.empty()) {
      relation = relation.substr(1);  // "(>="
      version.pop_back();             // "6.4)"
      EXPECT_EQ(RunTool({"dpkg", "--compare-versions", installed.out,
                         relation == ">=" ? "ge" : relation, version})
                    .exitCode,
                0)
          << name << " " << installed.out << " is not " << relation << " " << version;
    }
    ++count;
  }
  EXPECT_GE(count, kWithGui ? 7 : 4) << control["Depends"];
  struct stat postinst {};
  ASSERT_EQ(stat((scratch_ + "/control/postinst").c_str(), &postinst), 0);
  EXPECT_EQ(postinst.st_mode & 0777, 0755u);
}

void BecomeNobody() {
  const gid_t nogroup = 65534;
  if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) {
    _exit(126);
  }
}

TEST_F(PackageTest, InstallGivesTheProbeItsCapability) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: dpkg installs into a scratch root and its post-install step "
                    "runs setcap";
  }
  // dpkg's own database, so the package is installed there and nowhere else; the maintainer
  // scripts run outside a chroot and find the scratch root in DPKG_ROOT.
  const std::string root = scratch_ + "/root";
  fs::create_directories(root + "/var/lib/dpkg/info");
  fs::create_directories(root + "/var/lib/dpkg/updates");
  std::ofstream(root + "/var/lib/dpkg/status").close();
  const test::ProgramResult install =
      RunTool({"dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
               "--log=" + scratch_ + "/dpkg.log", "--install", deb_});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  EXPECT_EQ(
      RunTool({"dpkg-query", "--root=" + root, "-W", "-f=${Status}", "kzd01-setting-tool"}).out,
      "install ok installed");

  std::vector<std::string> probing = {"kzd01ctl"};
  if (kWithGui) {
    probing.push_back("kzd01-setting-tool");
  }
  for (const std::string& program : probing) {
    const test::ProgramResult caps = RunTool({"getcap", root + "/usr/bin/" + program});
    EXPECT_NE(caps.out.find("cap_net_raw=ep"), std::string::npos) << program << ": " << caps.out;
  }
  EXPECT_EQ(RunTool({"getcap", root + "/usr/bin/kzd01-sim"}).out, "");

  // With it, an ordinary user's kzd01ctl probes an address (loopback answers: in use).
  const test::ProgramResult probe =
      test::RunProgram(root + "/usr/bin/kzd01ctl", {"probe", "127.0.0.1"}, BecomeNobody);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "in use\n");
}

}  // namespace
}  // namespace kzd
