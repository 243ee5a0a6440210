/*
 * Turns a skin's scheme text into settings and swaps the application's base style, palette and
 * style sheet for them. LoadSkin first unloads, then reads both files, then saves the look it
 * finds and only then applies the new one, so each failure returns with the normal look in place.
 * The saved look counts only while loaded_ is set, which is what Unload goes by. All of this
 * changes the one QApplication, so it belongs on the GUI thread.
 */
#include "skin_manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

namespace kzd {
namespace {

std::optional<QPalette::ColorGroup> GroupNamed(const QString& name) {
  if (name == QLatin1String("Active"))
    return QPalette::Active;
  if (name == QLatin1String("Inactive"))
    return QPalette::Inactive;
  if (name == QLatin1String("Disabled"))
    return QPalette::Disabled;
  return std::nullopt;
}

std::optional<QPalette::ColorRole> RoleNamed(const QString& name) {
  const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
  bool ok = false;
  const int value = roles.keyToValue(name.toLatin1().constData(), &ok);
  // NColorRoles is the number of roles, not a role, yet it is a key of the enum and would be found
  // by name.
  if (!ok || value == QPalette::NColorRoles) {
    return std::nullopt;
  }
  return static_cast<QPalette::ColorRole>(value);
}

bool IsPlainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..");
}

// Sets `ok` to tell an unreadable file from an empty one, since both give an empty string.
QString ReadText(const QString& path, bool& ok) {
  QFile file(path);
  ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
  return ok ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

SkinScheme ParseSkinScheme(const QString& text) {
  SkinScheme scheme;
  QString section;
  for (QString line : text.split(QLatin1Char('\n'))) {
    // A semicolon starts a comment wherever it stands, so no value can contain one.
    const qsizetype comment = line.indexOf(QLatin1Char(';'));
    if (comment >= 0) {
      line.truncate(comment);
    }
    line = line.trimmed();
    if (line.isEmpty()) {
      continue;
    }
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips lines without an equals sign and lines with nothing before it. The first sign splits
    // the line; later ones stay in the value.
    if (equals <= 0) {
      continue;
    }
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (section == QLatin1String("Skin")) {
      if (key == QLatin1String("BaseStyle")) {
        scheme.baseStyle = value;
      } else if (key == QLatin1String("StyleSheet") && IsPlainFileName(value)) {
        scheme.styleSheetFile = value;
      }
    } else if (section == QLatin1String("Palette")) {
      std::optional<QPalette::ColorGroup> group;
      QString roleName = key;
      const qsizetype dot = key.indexOf(QLatin1Char('.'));
      if (dot >= 0) {
        group = GroupNamed(key.left(dot));
        roleName = key.mid(dot + 1);
        // An unknown group drops the whole line; going on with no group would colour every group.
        if (!group) {
          continue;
        }
      }
      const auto role = RoleNamed(roleName);
      const QColor colour = QColor::fromString(value);
      if (role && colour.isValid()) {
        scheme.colours.emplace_back(group, *role, colour);
      }
    }
  }
  return scheme;
}

QString FindSkinFolder(const QString& workingDir, const QString& dataDir) {
  for (const QString& base : {workingDir, dataDir}) {
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
      continue;
    }
    // cleanPath matters for a base of "/": "//Styles/ProSkin" becomes "/Styles/ProSkin".
    const QString folder = QDir::cleanPath(base + kSkinSubfolder);
    if (QFileInfo(QDir(folder).filePath(kSkinScheme)).isFile()) {
      return folder;
    }
  }
  return {};
}

SkinManager& SkinManager::Instance() {
  static SkinManager manager;
  return manager;
}

bool SkinManager::LoadSkin(const QString& folder, const QString& schemeFile) {
  // Comes first so that the look saved below is the normal one and not that of the skin loaded
  // before.
  Unload();
  if (folder.isEmpty() && schemeFile.isEmpty()) {
    return true;
  }
  const QDir dir(folder);
  bool ok = false;
  const QString schemeText = ReadText(dir.filePath(schemeFile), ok);
  if (!ok) {
    return false;
  }
  const SkinScheme scheme = ParseSkinScheme(schemeText);
  QString styleSheet;
  // Read before anything is applied, so an unreadable sheet leaves nothing half done. When the
  // options leave style sheets out, a missing one is no failure.
  if ((applyOptions_ & kSkinApplyStyleSheet) != 0 && !scheme.styleSheetFile.isEmpty()) {
    styleSheet = ReadText(dir.filePath(scheme.styleSheetFile), ok);
    if (!ok) {
      return false;
    }
  }

  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    return false;
  }
  // The name is kept and not the pointer, because setStyle deletes the style it replaces.
  normalStyle_ = QApplication::style()->name();
  normalPalette_ = QApplication::palette();
  normalStyleSheet_ = app->styleSheet();

  if ((applyOptions_ & kSkinApplyBaseStyle) != 0 && !scheme.baseStyle.isEmpty()) {
    // A style name Qt does not know gives null; the current style then stays and loading goes on.
    if (QStyle* style = QStyleFactory::create(scheme.baseStyle)) {
      QApplication::setStyle(style);
    }
  }
  if ((applyOptions_ & kSkinApplyPalette) != 0) {
    QPalette palette = QApplication::palette();
    // Applied in file order, so the later line wins: "Text" after "Disabled.Text" overwrites the
    // disabled colour too.
    for (const auto& [group, role, colour] : scheme.colours) {
      if (group) {
        palette.setColor(*group, role, colour);
      } else {
        palette.setColor(role, colour);
      }
    }
    QApplication::setPalette(palette);
  }
  if ((applyOptions_ & kSkinApplyStyleSheet) != 0) {
    // A scheme that names no sheet clears the application's own here, until Unload puts it back.
    app->setStyleSheet(styleSheet);
  }
  loaded_ = true;
  folder_ = folder;
  return true;
}

void LetStyleSheetCacheForgetPopup(QComboBox& combo) {
  // Without a skin's style sheet there is no such cache, and the frame keeps Qt's own style.
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || app->styleSheet().isEmpty()) {
    return;
  }
  // view() creates the popup if there is none yet, so this works on a combo box that was never
  // opened.
  QWidget* popup = combo.view()->parentWidget();
  if (popup != nullptr && popup != &combo && popup->styleSheet().isEmpty()) {
    popup->setStyleSheet(QStringLiteral("/* styled, so that the style's cache forgets it */"));
  }
}

void SkinManager::Unload() {
  // Without a loaded skin the saved values are unset or stale, and restoring them would spoil the
  // current look.
  if (!loaded_) {
    return;
  }
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app != nullptr) {
    app->setStyleSheet(normalStyleSheet_);
    if (QStyle* style = QStyleFactory::create(normalStyle_)) {
      QApplication::setStyle(style);
    }
    QApplication::setPalette(normalPalette_);
  }
  loaded_ = false;
  folder_.clear();
}

}  // namespace kzd
