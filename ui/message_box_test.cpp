/*
 * Holds the message boxes to exact pixels and picture files: measuring, sizing and picture choice
 * are compared with tables, and the boxes themselves are opened over a shown owner window.
 * ShowMsgBox and ShowTargetTxWarning return only after their box has closed, so a test first hands
 * OnNextModal a callback that inspects the box and closes it. The working directory and the loaded
 * skin outlast a single test, so the tests that change them put them back at their end.
 */
#include "message_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "modal_watch.h"
#include "panel_look.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "window_frame.h"

namespace kzd {
namespace {

using test::OnNextModal;

TEST(MeasureMsgTextTest, CountsLinesAndEmptyPieces) {
  // The panel font's lines are 14 pixels, so the 16 of a leading empty line stands out.
  const QFontMetrics metrics(PanelFont());
  const int h = metrics.height();
  // With 16-pixel lines a leading empty line would be as tall as an ordinary one, and the "\nPing"
  // row could not tell the two rules apart.
  ASSERT_NE(h, 16);
  const int ping = metrics.horizontalAdvance(QStringLiteral("Ping"));
  const int longer = metrics.horizontalAdvance(QStringLiteral("A longer line"));
  // The width is that of the widest line, and the heights add up: with 14-pixel lines "\nPing" is
  // 16 + 14 = 30 high and "Ping\n\nA longer line" 3 * 14 = 42.
  const struct {
    const char* text;
    MsgTextExtent extent;
  } cases[] = {
      {"Ping", {ping, h}},
      {"Ping\n", {ping, 2 * h}},
      {"\nPing", {ping, 16 + h}},
      {"", {0, 16}},
      {"Ping\n\nA longer line", {longer, 3 * h}},
      {"A longer line\nPing", {longer, 2 * h}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeasureMsgText(metrics, QString::fromLatin1(c.text)), c.extent) << c.text;
  }
}

TEST(MsgBoxSizeTest, FollowsTheTextWithAShrinkingMargin) {
  // The rows fit width = text + 107 - text / 6 in whole numbers: 200 gives 200 + 107 - 33 = 274,
  // and 450 gives 450 + 107 - 75 = 482.
  const struct {
    int textWidth;
    int width;
  } cases[] = {{150, 232}, {450, 482}, {30, 132}, {200, 274}, {0, 107}};
  for (const auto& c : cases) {
    EXPECT_EQ(MsgBoxSize({c.textWidth, 16}), QSize(c.width, 99)) << c.textWidth;
  }
  // The height has a fixed margin instead: 83 more than the text, for 16 (99) as for 48 (131).
  EXPECT_EQ(MsgBoxSize({150, 48}).height(), 131);
}

TEST(MsgBoxPictureTest, KindSelectsPictureByItsHighNibble) {
  // Only bits 4 to 7 count: 0x4F selects the same picture as 64 (0x40), and 0x110 the same as 16
  // (0x10). 0 and 0x50 have no picture and give an empty path.
  const struct {
    int kind;
    const char* path;
  } cases[] = {{16, "Styles/ProSkin/MsgBox/se.png"},
               {32, "Styles/ProSkin/MsgBox/confirmation.png"},
               {48, "Styles/ProSkin/MsgBox/error.png"},
               {64, "Styles/ProSkin/MsgBox/info.png"},
               {0x4F, "Styles/ProSkin/MsgBox/info.png"},
               {0x50, ""},
               {0, ""},
               {0x110, "Styles/ProSkin/MsgBox/se.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MsgBoxPicturePath(c.kind, QStringLiteral("Styles/ProSkin")),
              QString::fromLatin1(c.path))
        << c.kind;
  }
}

class MsgBoxTest : public ::testing::Test {
 protected:
  // The owner must be on screen at a known place before a box opens, because the box centres over
  // its frame geometry.
  void SetUp() override {
    owner.setGeometry(100, 80, 909, 200);
    owner.show();
  }
  QWidget owner;
};

TEST_F(MsgBoxTest, OneLineBoxIsSizedToItsTextAndCentredOverItsOwner) {
  const QString text = QStringLiteral("Setting is complete.");
  const MsgTextExtent extent = MeasureMsgText(QFontMetrics(MsgMeasureFont()), text);
  const QSize outer = MsgBoxSize(extent);
  const QSize client = ClientSize(outer, kDialogFrame);
  // A callback that never ran would fail nothing by itself; this flag makes a box that did not
  // open show up after ShowMsgBox returns.
  bool inspected = false;
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<MessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("KZD-01 setting tool"));
    // The box's own size leaves out the window frame, while the centring below uses the outer size
    // with it.
    EXPECT_EQ(box->size(), client);
    const QRect area = owner.frameGeometry();
    EXPECT_EQ(box->frameGeometry().topLeft(),
              QPoint(area.left() + (area.width() - outer.width()) / 2,
                     area.top() + (area.height() - outer.height()) / 2));
    EXPECT_EQ(box->TextStatic()->text(), text);
    EXPECT_EQ(box->TextStatic()->geometry(), QRect(71, 9, extent.width, extent.height));
    EXPECT_EQ(box->OkButton()->geometry(),
              QRect((outer.width() - 88) / 2, client.height() - 31, 88, 21));
    EXPECT_EQ(box->Picture().size(), QSize(32, 32));
    // This click ends the box's modal loop; without it ShowMsgBox would not return.
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  ShowMsgBox(text, &owner, 64);
  EXPECT_TRUE(inspected);
}

TEST_F(MsgBoxTest, MarkupInAMessageIsShownAsWritten) {
  const QString text = QStringLiteral("<b>unit</b>");
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<MessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // A QLabel left at its default format guesses, and would turn the tags into bold type.
    EXPECT_EQ(box->TextStatic()->textFormat(), Qt::PlainText);
    box->close();
  });
  ShowMsgBox(text, &owner, 16);
}

TEST_F(MsgBoxTest, PicturesComeFromTheWorkingDirectory) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString home = QDir::currentPath();
  const struct {
    int kind;
    bool fromHome;
    bool picture;
  } cases[] = {{16, true, true}, {48, true, true}, {0, true, false}, {64, false, false}};
  // The last row asks for a kind that has a picture, but from an empty directory; the row with
  // kind 0 has none even at home. The boxes are never shown, since the picture is loaded by the
  // time the constructor returns.
  for (const auto& c : cases) {
    QDir::setCurrent(c.fromHome ? home : elsewhere.path());
    MessageBox box(&owner, QStringLiteral("x"), c.kind, {10, 16});
    EXPECT_EQ(!box.Picture().isNull(), c.picture) << c.kind << " " << c.fromHome;
  }
  QDir::setCurrent(home);
}

// With a skin loaded, its folder holds the pictures wherever the tool was started.
TEST_F(MsgBoxTest, PicturesComeFromTheLoadedSkinsFolder) {
  QTemporaryDir installed;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(installed.isValid() && elsewhere.isValid());
  const QString home = QDir::currentPath();
  ASSERT_EQ(
      QProcess::execute(QStringLiteral("cp"),
                        {QStringLiteral("-R"), home + QStringLiteral("/Styles"), installed.path()}),
      0);
  SkinManager& skin = SkinManager::Instance();
  skin.SetApplyOptions(7);
  // The working directory has no Styles folder from here on, so a picture found below can only
  // come from the copied skin.
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  ASSERT_TRUE(skin.LoadSkin(installed.filePath(QStringLiteral("Styles/ProSkin")),
                            QStringLiteral("ProSkin.ini")));
  for (const int kind : {16, 32, 48, 64}) {
    MessageBox box(&owner, QStringLiteral("x"), kind, {10, 16});
    EXPECT_EQ(box.Picture().size(), QSize(32, 32)) << kind;
  }
  skin.LoadSkin(QString(), QString());
  // With the skin unloaded the box looks in the working directory again, which is still the empty
  // one.
  MessageBox unskinned(&owner, QStringLiteral("x"), 16, {10, 16});
  EXPECT_TRUE(unskinned.Picture().isNull());
  QDir::setCurrent(home);
}

// The warning ends in "\n": three lines high for two lines of text, with "Don't ask me again".
TEST_F(MsgBoxTest, TargetTxWarningOffersDontAskAgain) {
  // Two clicks tick and untick the box again, so the warning stays on, as with none.
  const struct {
    int clicks;
    bool stillShown;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    // The one-click case leaves this false, so it is set again before each box.
    showTargetTxWarning = true;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<DontAskAgainBox*>(modal);
      ASSERT_NE(box, nullptr);
      const QFontMetrics metrics(MsgMeasureFont());
      EXPECT_EQ(box->TextStatic()->height(), 3 * metrics.height());
      // The check box row adds nothing to the size: the box is as large as a plain one for the
      // same text.
      EXPECT_EQ(box->size(),
                ClientSize(MsgBoxSize(MeasureMsgText(
                               metrics, QString::fromWCharArray(kTargetTxWarningText))),
                           kDialogFrame));
      EXPECT_FALSE(box->CheckBox()->isChecked());
      const auto labels = box->findChildren<QLabel*>();
      // The words stand in a label beside the check box, which has no accessor, so it is looked up
      // by its text.
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QStringLiteral("Don't ask me again");
      }));
      for (int i = 0; i < c.clicks; ++i) {
        QTest::mouseClick(box->CheckBox(), Qt::LeftButton);
      }
      QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    ShowTargetTxWarning(&owner);
    EXPECT_EQ(showTargetTxWarning, c.stillShown) << c.clicks;
  }
}

}  // namespace
}  // namespace kzd
