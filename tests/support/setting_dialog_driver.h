// Drives the setting dialog the way an operator does, for tests on the test LAN: typing into
// its edits, ticking boxes and pressing OK, and reading the message the setting ends with.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>

#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "setting_dialog.h"

namespace kzd::test {

inline void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Types a dotted address into the four octet edits from `firstOctet` (0 address, 4 mask).
inline void TypeAddress(SettingDialog* dialog, int firstOctet, const std::string& dotted) {
  const QStringList octets = QString::fromStdString(dotted).split('.');
  ASSERT_EQ(octets.size(), 4);
  for (int octet = 0; octet < 4; ++octet) {
    Type(dialog->OctetEdit(firstOctet + octet), octets[octet]);
  }
}

// Ticks exactly the given channel boxes (Custom must be on).
inline void TickChannels(SettingDialog* dialog, std::initializer_list<int> wanted) {
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    const bool want = std::find(wanted.begin(), wanted.end(), channel) != wanted.end();
    if (dialog->ChannelBox(channel)->isChecked() != want) {
      QTest::mouseClick(dialog->ChannelBox(channel), Qt::LeftButton);
    }
  }
}

// The row of the unit with this MAC text in the main window's list; -1 when not listed.
inline int RowOfMac(MainWindow& window, const std::wstring& mac) {
  for (int row = 0; row < window.List().RowCount(); ++row) {
    if (window.List().CellText(row, kColumnMac) == mac) {
      return row;
    }
  }
  return -1;
}

// Opens the setting dialog on `row` with "Setting", lets `edit` fill it, presses OK and returns
// the message the operator is shown last (the setting's outcome or a refusal). `atOk`, when
// given, is called as OK is pressed.
inline QString SetThroughDialog(MainWindow& window, int row,
                                const std::function<void(SettingDialog*)>& edit,
                                const std::function<void()>& atOk = {}) {
  EXPECT_GE(row, 0);
  window.List().SelectOnly(row);
  window.UpdateSelection();
  QString shown;
  OnNextModalOf<SettingDialog>([&](SettingDialog* dialog) {
    // A closed message box leaves no window active on the offscreen desktop, and clicks reach
    // only the active one.
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit(dialog);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    OnNextModalOf<MessageBox>(
        [&shown](MessageBox* box) {
          shown = box->TextStatic()->text();
          QTest::mouseClick(box->OkButton(), Qt::LeftButton);
        },
        60000);
    if (atOk) {
      atOk();
    }
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // A changed address is probed first; the setting runs once the probe has answered.
    if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 60000)) {
      ADD_FAILURE() << "the setting dialog stayed open";
      dialog->reject();
    }
  });
  QTest::mouseClick(window.SettingButton(), Qt::LeftButton);
  return shown;
}

}  // namespace kzd::test
