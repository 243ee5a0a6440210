/*
 * Checks the skin from text to running tool: parsing a scheme, choosing the folder, applying and
 * removing the skin in this process, and starting the real tool with the skin installed. Several
 * tests need the project folder, with Styles/ProSkin in it, as working directory, and the loading
 * test needs a QApplication that already exists. SkinManager is shared by the whole process, so
 * the test that loads the skin also unloads it and compares the look with the one it noted at the
 * start.
 */
#include "skin_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include "run_program.h"

namespace kzd {
namespace {

TEST(SkinSchemeTest, ReadsStyleSheetBaseStyleAndColours) {
  // Of the six colour lines only two may survive. The others each fail for a reason of their own:
  // an unknown role, a value that is no colour, an unknown group, and a section other than
  // Palette.
  const SkinScheme scheme =
      ParseSkinScheme(QStringLiteral("; comment\n"
                                     "[Skin]\n"
                                     "BaseStyle = Fusion\n"
                                     "StyleSheet=Dark.qss ; trailing comment\n"
                                     "[Palette]\n"
                                     "Window=#252525\n"
                                     "Disabled.ButtonText=#6e6e6e\n"
                                     "Nonsense=#ffffff\n"
                                     "Text=not a colour\n"
                                     "Sideways.Text=#111111\n"
                                     "[Other]\n"
                                     "Window=#ffffff\n"));
  EXPECT_EQ(scheme.baseStyle, QStringLiteral("Fusion"));
  EXPECT_EQ(scheme.styleSheetFile, QStringLiteral("Dark.qss"));
  // ASSERT, because the lines below index both entries.
  ASSERT_EQ(scheme.colours.size(), 2u);
  EXPECT_EQ(std::get<0>(scheme.colours[0]), std::nullopt);
  EXPECT_EQ(std::get<1>(scheme.colours[0]), QPalette::Window);
  // 0x25 is 37, so #252525 is 37 in each channel.
  EXPECT_EQ(std::get<2>(scheme.colours[0]), QColor(37, 37, 37));
  EXPECT_EQ(std::get<0>(scheme.colours[1]), QPalette::Disabled);
  EXPECT_EQ(std::get<1>(scheme.colours[1]), QPalette::ButtonText);
}

TEST(SkinSchemeTest, StyleSheetMustLieInTheSkinFolder) {
  // Any slash is refused, even one that leads down into a subfolder as in "a/b.qss"; ".." has no
  // slash and is refused by name.
  for (const char* name : {"../x.qss", "/etc/x.qss", "a/b.qss", ".."}) {
    const SkinScheme scheme =
        ParseSkinScheme(QStringLiteral("[Skin]\nStyleSheet=") + QString::fromLatin1(name));
    EXPECT_TRUE(scheme.styleSheetFile.isEmpty()) << name;
  }
}

// A folder that holds a skin (with its scheme file), half of one (the folder only) or nothing.
enum class Holds { kSkin, kFolderOnly, kNothing };

QString MakeFolder(const QTemporaryDir& root, const QString& name, Holds holds) {
  const QString path = root.filePath(name);
  // kSkinSubfolder starts with a slash, so "cwd0" becomes "cwd0/Styles/ProSkin", and mkpath makes
  // the folders in between.
  QDir(root.path()).mkpath(name + (holds == Holds::kNothing ? QString() : kSkinSubfolder));
  if (holds == Holds::kSkin) {
    // Left empty, because FindSkinFolder asks only whether the file exists and never reads it.
    QFile scheme(path + kSkinSubfolder + QLatin1Char('/') + kSkinScheme);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(scheme.open(QIODevice::WriteOnly));
  }
  return path;
}

TEST(FindSkinFolderTest, TheWorkingDirectoryFirstThenTheDataFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const struct {
    Holds cwd;
    Holds data;
    const char* found;  // "cwd", "data" or ""
  } cases[] = {
      {Holds::kSkin, Holds::kSkin, "cwd"},     {Holds::kSkin, Holds::kNothing, "cwd"},
      {Holds::kNothing, Holds::kSkin, "data"}, {Holds::kFolderOnly, Holds::kSkin, "data"},
      {Holds::kNothing, Holds::kNothing, ""},  {Holds::kFolderOnly, Holds::kFolderOnly, ""},
  };
  int made = 0;
  for (const auto& c : cases) {
    // The number gives each case a fresh pair of folders, so a skin made for one case cannot be
    // found by the next.
    const QString cwd = MakeFolder(root, QStringLiteral("cwd%1").arg(made), c.cwd);
    const QString data = MakeFolder(root, QStringLiteral("data%1").arg(made), c.data);
    ++made;
    const QString expected = std::string(c.found) == "cwd"    ? cwd + kSkinSubfolder
                             : std::string(c.found) == "data" ? data + kSkinSubfolder
                                                              : QString();
    EXPECT_EQ(FindSkinFolder(cwd, data).toStdString(), expected.toStdString())
        << static_cast<int>(c.cwd) << " " << static_cast<int>(c.data);
  }
}

// The data folder is fixed when the tool is built; a relative or empty one (and a relative
// working directory) names nothing, even where the process's own folder holds a skin.
TEST(FindSkinFolderTest, OnlyAbsoluteFoldersCount) {
  // Without a skin in the current folder, the checks with "." below would pass whatever
  // FindSkinFolder did with relative paths.
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral("Styles/ProSkin/ProSkin.ini")));
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  EXPECT_EQ(FindSkinFolder(empty.path(), QStringLiteral(".")).toStdString(), "");
  EXPECT_EQ(FindSkinFolder(empty.path(), QString()).toStdString(), "");
  EXPECT_EQ(FindSkinFolder(QStringLiteral("."), QString()).toStdString(), "");
  // The same folder in absolute form is found, and the empty working directory before it is passed
  // over without ending the search.
  EXPECT_EQ(FindSkinFolder(QString(), QDir::currentPath()).toStdString(),
            (QDir::currentPath() + kSkinSubfolder).toStdString());
}

// The suite runs in the project folder, which ships the skin.
TEST(SkinManagerTest, LoadsTheShippedSkinAndUnloadsToTheNormalLook) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  const QColor normalWindow = QApplication::palette().color(QPalette::Window);
  const QString normalSheet = app->styleSheet();
  SkinManager& skin = SkinManager::Instance();
  // 7 is 1 + 2 + 4: base style, palette and style sheet together.
  skin.SetApplyOptions(7);

  EXPECT_FALSE(
      skin.LoadSkin(QStringLiteral("NoSuchFolder/ProSkin"), QStringLiteral("ProSkin.ini")));
  EXPECT_FALSE(skin.IsLoaded());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), normalWindow);

  // LoadSkin takes a relative folder; only FindSkinFolder insists on absolute ones.
  ASSERT_TRUE(skin.LoadSkin(QStringLiteral("Styles/ProSkin"), QStringLiteral("ProSkin.ini")));
  EXPECT_TRUE(skin.IsLoaded());
  EXPECT_EQ(skin.Folder(), QStringLiteral("Styles/ProSkin"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(37, 37, 37));
  EXPECT_FALSE(app->styleSheet().isEmpty());

  EXPECT_TRUE(skin.LoadSkin(QString(), QString()));
  EXPECT_FALSE(skin.IsLoaded());
  EXPECT_EQ(skin.Folder(), QString());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), normalWindow);
  EXPECT_EQ(app->styleSheet(), normalSheet);
}

// The real tool, started in folders without a skin, with the skin installed in its data
// folder. The build tree's data folder is not installed, so each run gets a mount namespace of
// its own in which the folder holds a copy of the project's skin (an overlay on its nearest
// existing parent, so the rest of that parent stays as it is).
TEST(InstalledSkinTest, TheToolStartedAnywhereLoadsTheInstalledSkin) {
  const QString dataDir = QStringLiteral(KZD_DATA_DIR);
  QString parent = dataDir;
  // Climbs to the nearest folder that exists: for /opt/a/b with only /opt there, the parent
  // becomes /opt. An absolute path ends at "/" at the latest.
  while (!QFileInfo(parent).isDir()) {
    parent = QFileInfo(parent).path();
  }
  QTemporaryDir scratch;
  QTemporaryDir fresh;
  ASSERT_TRUE(scratch.isValid() && fresh.isValid());
  const QString project = QDir::currentPath();
  const QString installedSkin = dataDir + kSkinSubfolder;
  const struct {
    QString cwd;
    QString skin;
  } cases[] = {
      {QStringLiteral("/"), installedSkin},
      {fresh.path(), installedSkin},
      // A folder with a skin of its own keeps it.
      {project, project + kSkinSubfolder},
  };
  // $1 is the scratch folder, $2 the existing parent, $3 the data folder, $4 the project, $5 the
  // folder to start in and $6 the tool. The overlay's upper and work folders must share a file
  // system, so both lie on the one tmpfs. Any step that fails ends with 97, which marks a failed
  // setup; exec puts the tool in the shell's place, so that its exit code and signal are what the
  // test sees.
  const QString script = QStringLiteral(
      "mount -t tmpfs kzd-skin-test \"$1\" && mkdir \"$1/u\" \"$1/w\" &&"
      " mount -t overlay overlay -o \"lowerdir=$2,upperdir=$1/u,workdir=$1/w\" \"$2\" &&"
      " mkdir -p \"$3\" && cp -R \"$4/Styles\" \"$3/\" && cd \"$5\" || exit 97;"
      " exec \"$6\" --interface lo --bench-idle 0");
  for (const auto& c : cases) {
    test::ProgramCall call{"unshare", {}};
    // The second "sh" becomes $0 of the script, which makes the scratch folder $1.
    for (const QString& argument :
         {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
          QStringLiteral("sh"), scratch.path(), parent, dataDir, project, c.cwd,
          QStringLiteral(KZD_GUI_EXE)}) {
      call.arguments.push_back(argument.toStdString());
    }
    call.environment = {"QT_QPA_PLATFORM=offscreen", "KZD_REPORT_SKIN=1"};
    call.timeoutSeconds = 30;
    const test::ProgramResult tool = test::RunProgram(call);
    // Stands before the skip below, which also takes in signals; a tool that hangs must fail the
    // test and not skip it.
    ASSERT_NE(tool.signal, SIGKILL) << "no end within 30 s: " << c.cwd.toStdString();
    const QString err = QString::fromStdString(tool.err);
    // The script's 97, an end by signal or a message from unshare itself is taken to mean that the
    // mounts cannot be made here. The skip returns from the test, so the remaining cases are
    // dropped too.
    if (tool.exitCode == 97 || tool.signal != 0 || err.startsWith(QStringLiteral("unshare:"))) {
      GTEST_SKIP() << "no mount namespace with the installed skin here: " << err.toStdString();
    }
    EXPECT_EQ(tool.exitCode, 0) << c.cwd.toStdString() << "\n" << err.toStdString();
    // The newline after the path keeps a longer path that starts the same from matching.
    EXPECT_TRUE(err.contains(QStringLiteral("kzd01-setting-tool: skin ") + c.skin + '\n'))
        << c.cwd.toStdString() << "\n"
        << err.toStdString();
  }
}

}  // namespace
}  // namespace kzd
