#include "skin_manager.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace kzd {
namespace {

TEST(SkinSchemeTest, ReadsStyleSheetBaseStyleAndColours) {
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
  ASSERT_EQ(scheme.colours.size(), 2u);
  EXPECT_EQ(std::get<0>(scheme.colours[0]), std::nullopt);
  EXPECT_EQ(std::get<1>(scheme.colours[0]), QPalette::Window);
  EXPECT_EQ(std::get<2>(scheme.colours[0]), QColor(37, 37, 37));
  EXPECT_EQ(std::get<0>(scheme.colours[1]), QPalette::Disabled);
  EXPECT_EQ(std::get<1>(scheme.colours[1]), QPalette::ButtonText);
}

TEST(SkinSchemeTest, StyleSheetMustLieInTheSkinFolder) {
  for (const char* name : {"../x.qss", "/etc/x.qss", "a/b.qss", ".."}) {
    const SkinScheme scheme =
        ParseSkinScheme(QStringLiteral("[Skin]\nStyleSheet=") + QString::fromLatin1(name));
    EXPECT_TRUE(scheme.styleSheetFile.isEmpty()) << name;
  }
}

// The suite runs in the project folder, which ships the skin.
TEST(SkinManagerTest, LoadsTheShippedSkinAndUnloadsToTheNormalLook) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  const QColor normalWindow = QApplication::palette().color(QPalette::Window);
  const QString normalSheet = app->styleSheet();
  SkinManager& skin = SkinManager::Instance();
  skin.SetApplyOptions(7);

  EXPECT_FALSE(
      skin.LoadSkin(QStringLiteral("NoSuchFolder/ProSkin"), QStringLiteral("ProSkin.ini")));
  EXPECT_FALSE(skin.IsLoaded());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), normalWindow);

  ASSERT_TRUE(skin.LoadSkin(QStringLiteral("Styles/ProSkin"), QStringLiteral("ProSkin.ini")));
  EXPECT_TRUE(skin.IsLoaded());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(37, 37, 37));
  EXPECT_FALSE(app->styleSheet().isEmpty());

  EXPECT_TRUE(skin.LoadSkin(QString(), QString()));
  EXPECT_FALSE(skin.IsLoaded());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), normalWindow);
  EXPECT_EQ(app->styleSheet(), normalSheet);
}

}  // namespace
}  // namespace kzd
