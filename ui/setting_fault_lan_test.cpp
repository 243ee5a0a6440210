// The setting's fault matrix through the GUI: units on the test LAN, each given one of the
// setting's faults, are found by one "Search Devices" and set one after another in the setting
// dialog. Each must end with the message the fault calls for, within the waits the fault adds,
// with the unit holding what its replies acknowledged and the list claiming nothing it did not.
//
// Each row prints one line of the matrix ("matrix | gui set | case | what it showed").
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "main_window.h"
#include "setting_dialog_driver.h"
#include "setting_fault_rows.h"
#include "test_lan.h"

namespace kzd {
namespace {

using namespace test::fault_rows;
using test::TestLan;

// The rows run through the GUI: one of each kind of fault, the first without faults.
constexpr const char* kGuiRows[] = {
    "no fault",
    "30 % reply loss",
    "corrupted checksum on the mask reply",
    "4 frames for other PCs before the name reply",
    "Remote replies 750 ms late",
    "name write refused",
    "Custom flag write refused (older)",
    "IP address write never acknowledged",
};
constexpr std::size_t kRowCount = std::size(kGuiRows);

const SetRow& RowNamed(const std::string& name) {
  for (const SetRow& row : kSetRows) {
    if (name == row.name) {
      return row;
    }
  }
  ADD_FAILURE() << "no fault row " << name;
  return kSetRows[0];
}

// Row i's unit: MAC 02:00:00:00:01:i, address 10.201.0.(20 + i), set to 10.201.0.(100 + i).
std::string MacOf(std::size_t row) {
  char text[18];
  std::snprintf(text, sizeof text, "02:00:00:00:01:%02zX", row);
  return text;
}
std::string OldIpOf(std::size_t row) {
  return "10.201.0." + std::to_string(20 + row);
}
std::string NewIpOf(std::size_t row) {
  return "10.201.0." + std::to_string(100 + row);
}

// One unit host running every row's unit, each with its own faults.
std::string UnitsFile() {
  std::string file = "[";
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const SetRow& row = RowNamed(kGuiRows[i]);
    const bool older = std::string(row.version) == kOlder;
    file += std::string(i == 0 ? "" : ",") + R"({"mac": ")" + MacOf(i) + R"(", "name": "Row )" +
            std::to_string(i) + R"(", "ip": ")" + OldIpOf(i) + R"(", "version": ")" + row.version +
            "\"" +
            (older ? R"(, "location": 0, "targetTx": 0, "bandCode": 110, "remoteCh": 3)"
                   : R"(, "location": 3, "targetTx": 10, "bandCode": 40, "remoteCh": 6)") +
            R"(, "faults": )" + row.faults + "}";
  }
  return file + "]";
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

TEST(GuiFaultMatrix, EverySettingFaultEndsWithItsMessageAndTheListAgreesWithTheUnit) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, UnitsFile(), {}, /*moveAddress=*/false), "");
  ASSERT_EQ(lan.EnterPc(), "");
  auto window = std::make_unique<MainWindow>();
  window->show();
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);

  double baselineSeconds = 0;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const SetRow& row = RowNamed(kGuiRows[i]);
    SCOPED_TRACE(row.name);
    const std::wstring mac = WideFromAscii(MacOf(i));
    const int listed = test::RowOfMac(*window, mac);
    sim::UnitFile dump;
    ASSERT_EQ(lan.ReadState(0, dump), "");
    ASSERT_EQ(dump.units.size(), kRowCount);
    if (listed < 0) {
      // Reply loss kept the unit off the list: nothing may have been written to it.
      ASSERT_EQ(row.message, nullptr) << "a unit with this fault must be listed";
      EXPECT_EQ(Count(dump.units[i].first, kMask), 0u);
      std::printf("matrix | gui set   | %-44s | not listed by the search; nothing written\n",
                  row.name);
      continue;
    }

    QElapsedTimer clock;
    const QString shown = test::SetThroughDialog(
        *window, listed,
        [i](SettingDialog* dialog) {
          test::Type(dialog->NameEdit(), QStringLiteral("Foyer East"));
          test::TypeAddress(dialog, 0, NewIpOf(i));
        },
        [&clock] { clock.start(); });
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const std::string message = shown.toStdString();
    const auto known = std::find(std::begin(kSettingMessages), std::end(kSettingMessages), message);
    ASSERT_NE(known, std::end(kSettingMessages)) << "not a setting message: " << message;
    if (row.message != nullptr) {
      EXPECT_EQ(message, row.message);
    }
    // The 1 s probe of the new address and the setting without faults make the baseline; a
    // fault adds at most the waits of its failures and retries.
    if (i == 0) {
      baselineSeconds = seconds;
      EXPECT_LT(seconds, (1.0 + 3.0) * kBusyMachineFactor);
    } else {
      EXPECT_LT(seconds, baselineSeconds + row.settingSeconds + kSlackSeconds);
    }

    ASSERT_EQ(lan.ReadState(0, dump), "");
    const sim::UnitState& state = dump.units[i].first;
    const std::string unitName(state.name.begin(), state.name.end());
    const bool unitRenamed = unitName == kNewName;
    const bool unitMoved = state.ip == ntohl(inet_addr(NewIpOf(i).c_str()));
    const bool completed = message == kSettingMessages[0];
    if (completed) {
      EXPECT_TRUE(unitRenamed) << unitName;
      EXPECT_TRUE(unitMoved);
    }
    for (const auto& [command, count] : row.requests) {
      EXPECT_EQ(Count(state, command), count) << "requests of command " << int(command);
    }
    // The list shows a new name or address only where the unit acknowledged it.
    const std::wstring listedName = window->List().CellText(listed, kColumnName);
    const std::wstring listedIp = window->List().CellText(listed, kColumnIp);
    if (listedName.rfind(L"FOYER EAST", 0) == 0) {
      EXPECT_TRUE(unitRenamed) << "the list claims a name the unit does not hold";
    } else {
      EXPECT_FALSE(completed);
    }
    if (listedIp == WideFromAscii(NewIpOf(i))) {
      EXPECT_TRUE(unitMoved) << "the list claims an address the unit does not hold";
    } else {
      EXPECT_EQ(listedIp, WideFromAscii(OldIpOf(i)));
      EXPECT_FALSE(completed);
    }
    std::printf("matrix | gui set   | %-44s | %.1f s | %s; unit holds %s name, %s address\n",
                row.name, seconds, OneLine(message).c_str(), unitRenamed ? "the new" : "its old",
                unitMoved ? "the new" : "its old");
  }
  window.reset();
}

}  // namespace
}  // namespace kzd
