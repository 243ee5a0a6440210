// What the Debian package installs, staged from this build tree by the package's own install
// rules (the ctest fixture kzd_package_stage runs `cmake --install` into a folder as dh does):
// the tests check the layout, run the programs from there, validate the desktop entry and
// AppStream metainfo, check debian/ against the project, and run kzd01ctl's post-install step
// on a copy so that its setcap gives the probe helper its capability.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "wire_format.h"

namespace kzd {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = KZD_VERSION;
constexpr bool kWithGui = KZD_WITH_GUI;
const fs::path kSource = fs::path(KZD_PACKAGING_DIR).parent_path();
const std::string kStage = KZD_TEST_STAGE_DIR;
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
    // Other users must reach the copied programs (the capability test runs one as nobody).
    chmod(folder, 0755);
    if (!fs::exists(kStage + "/usr/bin/kzd01ctl")) {
      error_ = "nothing staged in " + kStage + ": ctest stages it first (test kzd_package_stage)";
    }
  }

  static void TearDownTestSuite() {
    if (!scratch_.empty()) {
      fs::remove_all(scratch_);
    }
  }

  void SetUp() override { ASSERT_EQ(error_, ""); }

  // The type and permission bits of every staged path ("./usr/bin/kzd01ctl"), as ls writes
  // them.
  static std::map<std::string, std::string> Listing() {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kStage)) {
      const fs::perms perms = entry.symlink_status().permissions();
      std::string mode = entry.is_directory() ? "d" : entry.is_symlink() ? "l" : "-";
      const fs::perms bits[] = {
          fs::perms::owner_read,  fs::perms::owner_write,  fs::perms::owner_exec,
          fs::perms::group_read,  fs::perms::group_write,  fs::perms::group_exec,
          fs::perms::others_read, fs::perms::others_write, fs::perms::others_exec};
      for (int i = 0; i < 9; ++i) {
        mode += (perms & bits[i]) != fs::perms::none ? "rwx"[i % 3] : '-';
      }
      entries["./" + entry.path().lexically_relative(kStage).string()] = mode;
    }
    return entries;
  }

  static std::string scratch_;
  static std::string error_;
};

std::string PackageTest::scratch_;
std::string PackageTest::error_;

TEST_F(PackageTest, HoldsProgramsManPagesCompletionAndTheGuiFiles) {
  const std::map<std::string, std::string> listing = Listing();
  std::map<std::string, std::string> expected = {
      {"./usr/share/man/man1/kzd01ctl.1", "-rw-r--r--"},
      {"./usr/share/man/man1/kzd01-sim.1", "-rw-r--r--"},
      {"./usr/share/bash-completion/completions/kzd01ctl", "-rw-r--r--"},
      {"./etc/ufw/applications.d/kzd01-setting-tool", "-rw-r--r--"},
      {"./usr/lib/firewalld/services/kzd01-setting-tool.xml", "-rw-r--r--"},
      {"./usr/libexec/kzd01ctl/kzd01-echo-probe", "-rwxr-xr-x"},
  };
  for (const std::string& program : Programs()) {
    expected["./usr/bin/" + program] = "-rwxr-xr-x";
  }
  if (kWithGui) {
    expected["./usr/share/man/man1/kzd01-setting-tool.1"] = "-rw-r--r--";
    expected["./usr/share/applications/kzd01-setting-tool.desktop"] = "-rw-r--r--";
    expected[std::string("./usr/share/metainfo/") + KZD_METAINFO] = "-rw-r--r--";
    expected["./usr/share/icons/hicolor/scalable/apps/kzd01-setting-tool.svg"] = "-rw-r--r--";
    expected["./usr/share/icons/hicolor/32x32/apps/kzd01-setting-tool.png"] = "-rw-r--r--";
    // The whole skin, as the source tree has it.
    const fs::path styles = kSource / "Styles";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(styles)) {
      if (entry.is_regular_file()) {
        expected["./usr/share/kzd01-setting-tool/Styles/" +
                 entry.path().lexically_relative(styles).string()] = "-rw-r--r--";
      }
    }
  }
  for (const auto& [path, mode] : expected) {
    const auto found = listing.find(path);
    ASSERT_NE(found, listing.end()) << path << " missing from " << kStage;
    EXPECT_EQ(found->second, mode) << path;
  }
  // Nothing else: no test programs, helpers or files outside /usr but the ufw profile.
  for (const auto& [path, mode] : listing) {
    if (mode[0] != 'd') {
      EXPECT_TRUE(expected.contains(path)) << "unexpected " << path;
    }
  }
}

TEST_F(PackageTest, ProgramsRunFromTheStagedFolder) {
  for (const std::string& program : Programs()) {
    const test::ProgramResult result =
        test::RunProgram(kStage + "/usr/bin/" + program, {"--version"});
    EXPECT_EQ(result.exitCode, 0) << program << "\n" << result.err;
    EXPECT_EQ(result.out, program + " " + kVersion + "\n");
  }
}

TEST_F(PackageTest, DesktopEntryStartsTheGuiInTheFolderHoldingStyles) {
  if (!kWithGui) {
    GTEST_SKIP() << "built without the GUI";
  }
  const std::string path = kStage + "/usr/share/applications/kzd01-setting-tool.desktop";
  std::map<std::string, std::string> entry = Fields(ReadText(path), '=');
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Exec"], "/usr/bin/kzd01-setting-tool");
  EXPECT_TRUE(fs::exists(kStage + entry["Exec"]));
  // The GUI is started where its installed skin lies (it also finds it from elsewhere).
  ASSERT_EQ(entry["Path"], "/usr/share/kzd01-setting-tool");
  EXPECT_TRUE(fs::exists(kStage + entry["Path"] + "/Styles/ProSkin/ProSkin.ini"));
  EXPECT_TRUE(
      fs::exists(kStage + "/usr/share/icons/hicolor/scalable/apps/" + entry["Icon"] + ".svg"))
      << entry["Icon"];
  const test::ProgramResult valid = RunTool({"desktop-file-validate", path});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");
}

TEST_F(PackageTest, MetainfoValidatesAndLaunchesTheDesktopEntry) {
  if (!kWithGui) {
    GTEST_SKIP() << "built without the GUI";
  }
  const std::string path = kStage + "/usr/share/metainfo/" + KZD_METAINFO;
  // Offline: the screenshots and home page are not fetched.
  const test::ProgramResult valid =
      RunTool({"appstreamcli", "validate", "--no-net", "--pedantic", path});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  const std::string text = ReadText(path);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, std::regex("<id>([^<]+)</id>")));
  EXPECT_EQ(std::string(KZD_METAINFO), match[1].str() + ".metainfo.xml");
  // The software centre starts what the launchable names.
  ASSERT_TRUE(std::regex_search(
      text, match, std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>")));
  EXPECT_TRUE(fs::exists(kStage + "/usr/share/applications/" + match[1].str())) << match[1];
  // Every screenshot is one of the project's pictures, at its real size.
  const std::regex image(
      "<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">https://[^<]*/docs/"
      "([^<]+\\.png)</image>");
  int screenshots = 0;
  for (std::sregex_iterator at(text.begin(), text.end(), image), end; at != end; ++at) {
    const std::string picture = (kSource / "docs" / (*at)[3].str()).string();
    const test::ProgramResult size = RunTool({"file", "-b", picture});
    EXPECT_NE(size.out.find((*at)[1].str() + " x " + (*at)[2].str()), std::string::npos)
        << picture << ": " << size.out;
    ++screenshots;
  }
  EXPECT_GE(screenshots, 1);
}

// The stanzas of a control file, each as its fields; a field's continuation lines are joined
// to its first, one space apart.
std::vector<std::map<std::string, std::string>> Stanzas(const std::string& text) {
  std::vector<std::map<std::string, std::string>> stanzas(1);
  std::istringstream lines(text);
  std::string line;
  std::string field;
  while (std::getline(lines, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!stanzas.back().empty()) {
        stanzas.emplace_back();
      }
    } else if (line[0] == ' ' || line[0] == '\t') {
      stanzas.back()[field] += " " + line.substr(line.find_first_not_of(" \t"));
    } else if (line[0] != '#' && line.find(':') != std::string::npos) {
      field = line.substr(0, line.find(':'));
      const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
      stanzas.back()[field] = value == std::string::npos ? "" : line.substr(value);
    }
  }
  if (stanzas.back().empty()) {
    stanzas.pop_back();
  }
  return stanzas;
}

// The names a relationship field lists, without versions, substitution variables and build
// profiles.
std::vector<std::string> RelationNames(const std::string& field) {
  std::vector<std::string> names;
  std::istringstream entries(std::regex_replace(field, std::regex(R"(\$\{[^}]*\})"), ""));
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    std::smatch name;
    if (std::regex_search(entry, name, std::regex(R"([a-z0-9][a-z0-9.+-]+)"))) {
      names.push_back(name[0]);
    }
  }
  return names;
}

// The Debian package's own files against the project: the changelog's version, the three
// binary packages, and that every installed file goes to exactly one of them.
TEST_F(PackageTest, DebianFilesMatchTheProject) {
  const fs::path debian = kSource / "debian";
  // The newest changelog entry: "kzd01-setting-tool (1.13.0-1) unstable; urgency=medium".
  std::smatch match;
  const std::string changelog = ReadText(debian / "changelog");
  ASSERT_TRUE(std::regex_search(changelog, match, std::regex(R"(^(\S+) \(([^)-]+)-[^)]+\))")))
      << changelog;
  EXPECT_EQ(match[1], "kzd01-setting-tool");
  EXPECT_EQ(match[2], kVersion) << "debian/changelog needs an entry for this version";

  const auto stanzas = Stanzas(ReadText(debian / "control"));
  ASSERT_EQ(stanzas.size(), 4u);
  EXPECT_EQ(stanzas[0].at("Source"), "kzd01-setting-tool");
  std::map<std::string, std::map<std::string, std::string>> packages;
  for (std::size_t i = 1; i < stanzas.size(); ++i) {
    packages[stanzas[i].at("Package")] = stanzas[i];
  }
  ASSERT_EQ(packages.size(), 3u);
  for (const char* name : {"kzd01ctl", "kzd01-setting-tool", "kzd01-sim"}) {
    ASSERT_TRUE(packages.contains(name)) << name;
    EXPECT_NE(packages[name]["Depends"].find("${shlibs:Depends}"), std::string::npos) << name;
  }
  // The GUI probes through kzd01ctl's helper, of the very same build; setcap runs in
  // kzd01ctl's post-install step.
  EXPECT_NE(packages["kzd01-setting-tool"]["Depends"].find("kzd01ctl (= ${binary:Version})"),
            std::string::npos);
  const std::vector<std::string> ctlDepends = RelationNames(packages["kzd01ctl"]["Depends"]);
  EXPECT_NE(std::find(ctlDepends.begin(), ctlDepends.end(), "libcap2-bin"), ctlDepends.end());
  // The explicit relationships name real Debian packages (known to dpkg or apt).
  for (const auto& [name, fields] : packages) {
    for (const char* field : {"Depends", "Recommends"}) {
      const auto found = fields.find(field);
      for (const std::string& other : RelationNames(found == fields.end() ? "" : found->second)) {
        if (packages.contains(other)) {
          continue;
        }
        const bool known = RunTool({"dpkg-query", "-W", other}).exitCode == 0 ||
                           RunTool({"apt-cache", "show", other}).exitCode == 0;
        EXPECT_TRUE(known) << name << " " << field << ": " << other << " is no Debian package";
      }
    }
  }
  // Build dependencies that only the tests need are left out under the nocheck profile.
  const std::string buildDepends = stanzas[0].at("Build-Depends");
  for (const char* testOnly : {"libgtest-dev", "libgmock-dev"}) {
    EXPECT_TRUE(
        std::regex_search(buildDepends, std::regex(std::string(testOnly) + R"(\s*<!nocheck>)")))
        << testOnly;
  }

  // What each package takes from the install tree: its debian/PACKAGE.install, and what
  // debian/rules adds with dh_install -pPACKAGE.
  std::vector<std::pair<std::string, std::string>> claims;  // (path, package)
  for (const auto& [name, fields] : packages) {
    std::istringstream lines(ReadText(debian / (name + ".install")));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] != '#') {
        claims.emplace_back(line, name);
      }
    }
  }
  const std::string rules = ReadText(debian / "rules");
  const std::regex added(R"(dh_install -p(\S+) (\S+))");
  for (std::sregex_iterator at(rules.begin(), rules.end(), added), end; at != end; ++at) {
    claims.emplace_back((*at)[2].str(), (*at)[1].str());
  }
  std::map<std::string, std::vector<std::string>> owners;
  for (const auto& [path, mode] : Listing()) {
    if (mode[0] == 'd') {
      continue;
    }
    for (const auto& [claim, package] : claims) {
      const std::string file = path.substr(2);  // without "./"
      if (file == claim || file.starts_with(claim + "/")) {
        owners[file].push_back(package);
      }
    }
    EXPECT_EQ(owners[path.substr(2)].size(), 1u) << path << " goes to no package or to several";
  }
  EXPECT_EQ(owners["usr/bin/kzd01ctl"], std::vector<std::string>{"kzd01ctl"});
  EXPECT_EQ(owners["usr/bin/kzd01-sim"], std::vector<std::string>{"kzd01-sim"});
  EXPECT_EQ(owners["etc/ufw/applications.d/kzd01-setting-tool"],
            std::vector<std::string>{"kzd01ctl"});
  // Only the GUI's package links Qt or X: kzd01ctl installs on a host without either.
  for (const auto& [file, packageNames] : owners) {
    if (packageNames != std::vector<std::string>{"kzd01-setting-tool"} &&
        (file.starts_with("usr/bin/") || file.starts_with("usr/libexec/"))) {
      const test::ProgramResult dynamic = RunTool({"readelf", "-d", kStage + "/" + file});
      EXPECT_EQ(dynamic.exitCode, 0) << file << dynamic.err;
      EXPECT_FALSE(std::regex_search(dynamic.out, std::regex(R"(\[lib(Qt|X|xcb|GL|EGL))")))
          << file << " links a GUI library:\n"
          << dynamic.out;
    }
  }

  for (const char* script :
       {"rules", "kzd01ctl.postinst", "tests/programs-answer", "tests/namespaced-lan"}) {
    struct stat status {};
    ASSERT_EQ(stat((debian / script).c_str(), &status), 0) << script;
    EXPECT_EQ(status.st_mode & 0777, 0755u) << script;
  }
}

// The firewall openings name the port the units reply to, and nothing else; each is in the
// form its firewall reads.
TEST_F(PackageTest, FirewallProfilesOpenTheRepliesPort) {
  const std::string port = std::string(kPcPortText) + "/udp";
  // ufw: an INI file whose one section is the application's name, as `ufw allow NAME` takes it.
  std::istringstream profile(ReadText(kStage + "/etc/ufw/applications.d/kzd01-setting-tool"));
  std::vector<std::string> sections;
  std::map<std::string, std::string> keys;
  std::string line;
  while (std::getline(profile, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back(line.substr(1, line.size() - 2));
    } else {
      const std::size_t at = line.find('=');
      ASSERT_NE(at, std::string::npos) << "not a key=value line: " << line;
      keys[line.substr(0, at)] = line.substr(at + 1);
    }
  }
  EXPECT_EQ(sections, std::vector<std::string>{"kzd01-setting-tool"});
  EXPECT_EQ(keys["ports"], port);
  EXPECT_FALSE(keys["title"].empty());
  EXPECT_FALSE(keys["description"].empty());
  EXPECT_EQ(keys.size(), 3u);

  // firewalld: the service's XML parses, and its one port is the replies' port.
  const std::string service = kStage + "/usr/lib/firewalld/services/kzd01-setting-tool.xml";
  const test::ProgramResult wellFormed = RunTool({"xmllint", "--noout", service});
  EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.err;
  const auto xpath = [&](const std::string& expression) {
    std::string value = RunTool({"xmllint", "--xpath", expression, service}).out;
    if (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  };
  EXPECT_EQ(xpath("count(/service/port)"), "1");
  EXPECT_EQ(xpath("string(/service/port/@port)") + "/" + xpath("string(/service/port/@protocol)"),
            port);
  EXPECT_FALSE(xpath("string(/service/short)").empty());
}

void BecomeNobody() {
  const gid_t nogroup = 65534;
  if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) {
    _exit(126);
  }
}

TEST_F(PackageTest, PostinstGivesTheProbeItsCapability) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: the post-install step runs setcap";
  }
  const std::string helper = "/usr/libexec/kzd01ctl/kzd01-echo-probe";
  // A copy of the staged programs, as dpkg leaves them before the post-install step; the
  // script finds the installed tree in DPKG_ROOT, as dpkg --root passes it.
  const std::string root = scratch_ + "/root";
  fs::create_directories(root + "/usr/libexec/kzd01ctl");
  fs::create_directories(root + "/var/lib/dpkg");
  fs::copy(kStage + "/usr/bin", root + "/usr/bin", fs::copy_options::recursive);
  fs::copy_file(kStage + helper, root + helper);
  for (const std::string& folder : {root, root + "/usr", root + "/usr/bin", root + "/usr/libexec",
                                    root + "/usr/libexec/kzd01ctl"}) {
    fs::permissions(folder, fs::perms(0755));  // whatever the umask, nobody must reach them
  }
  const auto configure = [&] {
    return RunTool(
        {"DPKG_ROOT=" + root, "sh", (kSource / "debian/kzd01ctl.postinst").string(), "configure"});
  };

  // An administrator's dpkg-statoverride entry for the helper is left alone, and said so.
  std::ofstream(root + "/var/lib/dpkg/statoverride") << "root root 0755 " << helper << "\n";
  test::ProgramResult overridden = configure();
  ASSERT_EQ(overridden.exitCode, 0) << overridden.out << overridden.err;
  EXPECT_NE(overridden.out.find("dpkg-statoverride"), std::string::npos) << overridden.out;
  EXPECT_EQ(RunTool({"getcap", root + helper}).out, "");

  fs::remove(root + "/var/lib/dpkg/statoverride");
  const test::ProgramResult configured = configure();
  ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
  EXPECT_EQ(configured.out + configured.err, "");
  EXPECT_NE(RunTool({"getcap", root + helper}).out.find("cap_net_raw=ep"), std::string::npos);
  // The helper alone: no program on PATH carries a capability.
  for (const std::string& program : Programs()) {
    EXPECT_EQ(RunTool({"getcap", root + "/usr/bin/" + program}).out, "") << program;
  }

  // With it, an ordinary user's kzd01ctl probes an address through the helper (loopback
  // answers: in use).
  const test::ProgramResult probe =
      test::RunProgram(root + "/usr/bin/kzd01ctl", {"probe", "127.0.0.1"}, BecomeNobody);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "in use\n");
}

}  // namespace
}  // namespace kzd
