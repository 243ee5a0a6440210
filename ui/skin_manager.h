// SkinManager: the process-wide window skin. A skin is a folder holding a scheme file in our
// own INI format, which names a Qt base style, a style sheet in the same folder and palette
// colours:
//
//   [Skin]
//   BaseStyle=Fusion
//   StyleSheet=ProSkin.qss
//   [Palette]
//   Window=#252525          ; any QPalette colour role, for every colour group
//   Disabled.Text=#6e6e6e   ; or for one group (Active, Inactive, Disabled)
//
// Loading applies the skin to the whole application; a missing folder or scheme file leaves
// Qt's normal look. Unloading (an empty folder and file name) restores that look.
#pragma once

#include <QPalette>
#include <QString>

class QComboBox;
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kzd {

// The skin the tool ships, as a subfolder of its working directory or data folder.
inline const QString kSkinSubfolder = QStringLiteral("/Styles/ProSkin");
inline const QString kSkinScheme = QStringLiteral("ProSkin.ini");

// Where the tool's skin is: kSkinSubfolder under the working directory (a copy of the tool run
// from a folder of its own, such as the source tree), else under the installed data folder.
// The first that holds the scheme file; empty when neither does or a folder is not absolute.
// Both come from the caller: the process's own working directory and the data folder fixed
// when the tool was built, so nothing in the environment can send the tool to another skin.
QString FindSkinFolder(const QString& workingDir, const QString& dataDir);

// Qt's style sheet style keeps a cache entry for each widget it draws, and drops an entry when
// its widget goes only for widgets it styles. It does not style a combo box's popup frame, so
// every combo box destroyed under a skin left its frame's entry behind: about a kilobyte for
// each setting dialog opened, without end over a day. A style sheet of the frame's own (an
// empty comment, no rule) makes the frame styled, so that its entries go with it; the skin's
// rules then reach the frame as they reach any other, and ours name no frame.
void LetStyleSheetCacheForgetPopup(QComboBox& combo);

// Qt's picture cache, in kB, for the whole tool: none. Under a skin every dialog gets a
// palette of its own from the style sheet, and the pieces Qt draws are cached under names that
// carry the palette, so no dialog ever finds what an earlier one cached; the cache filled to
// its limit (10 MB by default) and, full, kept the name of every piece it let go (about a
// kilobyte a setting dialog, without end). Without the cache Qt draws the pieces each time a
// control is painted, as it already did for every new dialog.
inline constexpr int kPictureCacheKb = 0;

// Which parts of a skin loading applies.
inline constexpr int kSkinApplyBaseStyle = 1;
inline constexpr int kSkinApplyPalette = 2;
inline constexpr int kSkinApplyStyleSheet = 4;

struct SkinScheme {
  QString baseStyle;
  QString styleSheetFile;
  // (group or nullopt for every group, role, colour), in file order.
  std::vector<std::tuple<std::optional<QPalette::ColorGroup>, QPalette::ColorRole, QColor>> colours;
};

// Reads the scheme text. Unknown sections, keys, roles and colours are skipped; a style sheet
// name is only accepted as a plain file name, so a skin cannot reach outside its folder.
SkinScheme ParseSkinScheme(const QString& text);

class SkinManager {
 public:
  static SkinManager& Instance();

  void SetApplyOptions(int options) { applyOptions_ = options; }
  int ApplyOptions() const { return applyOptions_; }

  // Applies the skin in `folder` described by `schemeFile`. An empty folder and scheme file
  // unload the skin. False (with the normal look) when either file cannot be read.
  bool LoadSkin(const QString& folder, const QString& schemeFile);
  bool IsLoaded() const { return loaded_; }
  // The folder of the loaded skin; empty when none is loaded.
  const QString& Folder() const { return folder_; }

 private:
  SkinManager() = default;
  void Unload();

  int applyOptions_ = 0;
  bool loaded_ = false;
  QString folder_;
  QString normalStyle_;
  QPalette normalPalette_;
  QString normalStyleSheet_;
};

}  // namespace kzd
