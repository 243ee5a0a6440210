// "Apply Plan…" on a venue of 254 simulated units in the test process: every unit renamed in
// one apply, the window live throughout (its event loop never stalls for long), each unit's row
// completed and the list searched again.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "address_text.h"
#include "apply_plan_window.h"
#include "echo_reply_match.h"
#include "main_window.h"
#include "modal_watch.h"
#include "search_progress_dialog.h"
#include "simulated_segment.h"
#include "stall_meter.h"
#include "table_host_network.h"
#include "unit_generator.h"

namespace kzd {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kVenueUnits = 254;
// As the GUI stall tests allow on a loaded machine; the aim is 30 ms.
constexpr milliseconds kMaxStall{250};

// Generated units, each with newer firmware and a radio plan the setting dialog can show: a
// plan that only renames a unit keeps its radio plan, and one the dialog cannot show is
// refused, as the dialog refuses it.
sim::UnitSet Venue() {
  sim::UnitList units = sim::GenerateUnits(kVenueUnits, ntohl(inet_addr("10.250.1.1")),
                                           ntohl(inet_addr("255.255.0.0")));
  for (auto& [state, faults] : units) {
    state.version = {'1', '.', '2', '5'};
    state.location = 1;
    state.targetTx = 1;
  }
  return sim::UnitSet(std::move(units), 1);
}

TEST(ApplyPlanWindowTest, AVenueIsRenamedInOneApplyWithTheWindowLive) {
  test::SimulatedSegment segment(Venue());
  test::TableHostNetwork hostNetwork("10.250.0.1", "255.255.0.0",
                                     {0x02, 0x00, 0x00, 0x00, 0x00, 0x01});
  const std::string plan = testing::TempDir() + "/venue-254.csv";
  const std::string journal = testing::TempDir() + "/venue-254-journal.jsonl";
  std::filesystem::remove(journal);
  MainWindowLinks links{
      &segment, &hostNetwork, {}, [](std::uint32_t, auto answer) { answer(kProbeFree); }};
  links.journalPath = journal;
  links.chooseFile = [&plan](QWidget*, FileChoice) { return QString::fromStdString(plan); };
  links.settingPort = &segment;
  MainWindow window(std::move(links));
  window.show();
  test::OnNextModalOf<SearchProgressDialog>([](SearchProgressDialog* search) {
    EXPECT_TRUE(QTest::qWaitFor([search] { return !search->isVisible(); }, 30000));
  });
  window.OnSearch();
  ASSERT_EQ(window.Comm().Devices().count, kVenueUnits);

  std::string text = "Name,Mac Address\r\n";
  for (const DeviceNode* unit = window.Comm().Devices().head; unit != nullptr; unit = unit->next) {
    text += "SEAT " + std::to_string(unit->number) + "," + MacText(unit->unitMac) + "\r\n";
  }
  std::ofstream(plan, std::ios::binary) << text;

  StallMeter meter;
  long long applyMs = 0;
  test::OnNextModalOf<ApplyPlanWindow>(
      [&](ApplyPlanWindow* apply) {
        ASSERT_TRUE(QTest::qWaitFor(
            [apply] { return apply->CurrentStage() == ApplyPlanWindow::Stage::kConfirming; }))
            << apply->Status()->text().toStdString() << "\n"
            << (apply->Table()->rowCount() > 0 && apply->Table()->item(0, 2) != nullptr
                    ? apply->Table()->item(0, 0)->text().toStdString() + " " + apply->Table()->item(0, 1)->text().toStdString() + " " + apply->Table()->item(0, 2)->text().toStdString()
                    : "");
        EXPECT_EQ(apply->Status()->text().toStdString(),
                  "254 units to change, 0 unchanged. Apply writes the changes.");
        meter.Reset();
        const auto started = std::chrono::steady_clock::now();
        QTest::mouseClick(apply->ApplyButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [apply] { return apply->CurrentStage() == ApplyPlanWindow::Stage::kApplied; }, 120000));
        applyMs =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        const auto longest = std::chrono::duration_cast<milliseconds>(meter.Longest());
        std::printf(
            "apply 254 units in the GUI: %lld ms with the search after it, longest stall "
            "%lld ms\n",
            applyMs, static_cast<long long>(longest.count()));
        EXPECT_LT(longest, kMaxStall);
        EXPECT_EQ(apply->Status()->text().toStdString(), "254 completed, 0 failed, 0 unchanged");
        const QTableWidget& table = *apply->Table();
        ASSERT_EQ(table.rowCount(), static_cast<int>(kVenueUnits));
        for (int row = 0; row < table.rowCount(); ++row) {
          ASSERT_EQ(table.item(row, 3)->text().toStdString(), "completed") << row;
        }
        apply->close();
      },
      120000);
  window.ApplyPlanAction()->trigger();

  // The units hold their new names, and the list shows them.
  for (std::size_t i = 0; i < kVenueUnits; ++i) {
    const std::string name(segment.Units().Unit(i).State().name.begin(),
                           segment.Units().Unit(i).State().name.end());
    ASSERT_EQ(name.rfind("SEAT ", 0), 0u) << i << ": " << name;
  }
  ASSERT_EQ(window.Comm().Devices().count, kVenueUnits);
  EXPECT_EQ(window.List().CellText(0, kColumnName).rfind(L"SEAT ", 0), 0u);
}

}  // namespace
}  // namespace kzd
