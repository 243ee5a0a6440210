#include "search_sequence.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fake_clock.h"
#include "memory_device_list_view.h"
#include "recording_progress_view.h"
#include "scripted_endpoint.h"

namespace kzd {
namespace {

using test::FakeClock;
using test::Mac;
using test::RecordingProgressView;
using test::ScriptedEndpoint;
using Bytes = std::vector<std::uint8_t>;

const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

Mac UnitMac(std::uint8_t last) {
  return {0x00, 0x00, 0x5E, 0x00, 0x53, last};
}

class SearchSequenceTest : public ::testing::Test {
 protected:
  SearchSequenceTest() : comm(endpoint), progress(&clock) {
    comm.SetPcSide(kPc, "", "");
    PadDeviceRows(list, 0);  // as the main window leaves the list before a search
  }

  void AnswerSearch(std::uint8_t unit, const char* name, const char* ip) {
    Bytes data(kSearchReplyLength, 0);
    std::memcpy(data.data(), name, std::strlen(name));
    const std::uint32_t address = inet_addr(ip);
    const std::uint32_t mask = inet_addr("255.255.255.0");
    std::memcpy(data.data() + 16, &address, 4);
    std::memcpy(data.data() + 20, &mask, 4);
    endpoint.QueueReply(UnitMac(unit), kPc, kKindAccepted, kCommandSearch, data);
  }

  void AnswerInfo(std::uint8_t unit, std::uint8_t band, std::uint8_t remoteCh, const char* version,
                  std::uint8_t location, std::uint8_t targetTx) {
    Bytes data(kDeviceInfoLength, 0);
    data[kInfoBandCode] = band;
    data[kInfoRemoteCh] = remoteCh;
    std::memcpy(data.data() + kInfoVersion, version, kVersionSize);
    data[kInfoLocation] = location;
    data[kInfoTargetTx] = targetTx;
    endpoint.QueueReply(UnitMac(unit), kPc, kKindAccepted, kCommandDeviceInfo, data);
  }

  void RefuseInfo(std::uint8_t unit) {
    endpoint.QueueReply(UnitMac(unit), kPc, 0x00, kCommandDeviceInfo, {});
  }

  // Runs the search; `beforeTick` sees each timer id before the sequence handles it.
  void Run(const std::function<void(int id)>& beforeTick = {}) {
    sequence.Start();
    clock.Run([&](int id) {
      if (beforeTick) {
        beforeTick(id);
      }
      sequence.OnTimer(id);
    });
  }

  std::vector<std::wstring> Row(int row) const {
    const auto& cells = list.Rows().at(static_cast<std::size_t>(row)).cells;
    return {cells.begin(), cells.end()};
  }

  int UnitRows() const {
    int rows = 0;
    for (int row = 0; row < list.RowCount(); ++row) {
      rows += IsUnitRow(list, row) ? 1 : 0;
    }
    return rows;
  }

  ScriptedEndpoint endpoint;
  UnitLink comm;
  FakeClock clock;
  RecordingProgressView progress;
  MemoryDeviceListView list;
  SearchSequence sequence{comm, clock, progress, list};
};

TEST_F(SearchSequenceTest, NoUnitRunsFivePassesThenClosesAHundredMillisecondsLater) {
  Run();

  EXPECT_EQ(progress.positions, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(clock.TickCount(kSearchSendSearch), 6);
  EXPECT_EQ(clock.TickCount(kSearchReadSearch), 5 * 10);
  EXPECT_EQ(clock.TickCount(kSearchSendInfo), 5);
  EXPECT_EQ(clock.TickCount(kSearchReadInfo), 5 * 90);
  EXPECT_EQ(clock.TickCount(kSearchPassEnd), 5);
  ASSERT_EQ(clock.TickCount(kSearchFinish), 1);
  EXPECT_EQ(progress.endResult, kEndCancel);
  EXPECT_EQ(progress.endedAt, clock.ticks.at(clock.ticks.size() - 2).at + 100);

  // One pass, arming by arming: start 100 ms, ten polls 10 ms apart, info 1 ms after the last,
  // ninety polls 10 ms apart, pass end, next pass. Each pass takes 1021 ms.
  std::vector<FakeClock::Arming> pass;
  long long at = 0;
  pass.push_back({at, kSearchSendSearch, 100});
  at += 100;
  for (int i = 0; i < 11; ++i, at += 10) {
    pass.push_back({at, kSearchReadSearch, 10});
  }
  pass.back() = {at - 10, kSearchSendInfo, 1};
  at -= 9;
  for (int i = 0; i < 91; ++i, at += 10) {
    pass.push_back({at, kSearchReadInfo, 10});
  }
  pass.back() = {at - 10, kSearchPassEnd, 10};
  pass.push_back({at, kSearchSendSearch, 10});
  ASSERT_GT(clock.armings.size(), pass.size());
  EXPECT_EQ(
      std::vector<FakeClock::Arming>(clock.armings.begin(), clock.armings.begin() + pass.size()),
      pass);
  EXPECT_EQ(progress.endedAt, 100 + 5 * 1021 + 100);
  EXPECT_EQ(progress.endedAt, kNominalSearchMs);

  EXPECT_EQ(list.RowCount(), kMinimumDeviceRows);
  EXPECT_EQ(UnitRows(), 0);
  ASSERT_EQ(endpoint.sends.size(), 10u);
  for (const auto& sent : endpoint.sends) {
    EXPECT_EQ(sent.destinationMode, kDestinationEveryUnit);
  }
}

TEST_F(SearchSequenceTest, UnitsGetRowsInAnswerOrderAndTheirDeviceInfoCells) {
  AnswerSearch(0x21, "STAGE LEFT", "192.168.0.20");
  AnswerSearch(0x22,
               "\x8A"
               "BOX",
               "192.168.0.21");  // Windows-1252 0x8A is S with caron
  AnswerSearch(0x23, "OLD ONE", "10.1.2.3");
  bool answered = false;
  Run([&](int id) {
    if (id == kSearchReadInfo && !answered) {
      answered = true;
      AnswerInfo(0x21, 110, 0x03, "1.22", 0, 0);
      AnswerInfo(0x22, 110, 0x86, "1.23", 3, 0x05);
      RefuseInfo(0x23);
    }
  });

  ASSERT_EQ(comm.Devices().count, 3);
  using Cells = std::vector<std::wstring>;
  EXPECT_EQ(Row(0), (Cells{L"", L"STAGE LEFT", L"00:00:5E:00:53:21", L"192.168.0.20",
                           L"255.255.255.0", L"Japan", L"WH", L"CH14,CH19", L"1.22"}));
  EXPECT_EQ(Row(1), (Cells{L"", L"\u0160BOX", L"00:00:5E:00:53:22", L"192.168.0.21",
                           L"255.255.255.0", L"Europe", L"CE3338,CE5157", L"CH19,CH24", L"1.23"}));
  EXPECT_EQ(Row(2), (Cells{L"", L"OLD ONE", L"00:00:5E:00:53:23", L"10.1.2.3", L"255.255.255.0",
                           L"Unknown", L"Unknown", L"Unknown", L"Old"}));
  // Three unit rows striped by their number; the three placeholder rows they pushed down
  // stay below them.
  ASSERT_EQ(list.RowCount(), 6);
  EXPECT_EQ(UnitRows(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list.Rows()[static_cast<std::size_t>(row)].text, kRowTextColour) << row;
  }
  EXPECT_EQ(list.Rows()[2].background, kEvenRowColour);
  EXPECT_EQ(list.Rows()[0].background, (Rgb{59, 59, 59}));
  EXPECT_EQ(list.Rows()[1].background, (Rgb{48, 48, 48}));
}

// A busy segment answers each broadcast with a burst; every poll takes all of it.
TEST_F(SearchSequenceTest, OnePollListsEveryWaitingAnswerUnlessReadingOneDatagram) {
  for (const SearchReading reading : {SearchReading::kDrainWaiting, SearchReading::kOneDatagram}) {
    ScriptedEndpoint burst;
    UnitLink busyComm(burst);
    busyComm.SetPcSide(kPc, "", "");
    MemoryDeviceListView busyList;
    SearchSequence search(busyComm, clock, progress, busyList, reading);
    for (std::uint8_t unit = 1; unit <= 12; ++unit) {
      burst.QueueReply(UnitMac(unit), kPc, kKindAccepted, kCommandSearch, Bytes(24, 0));
    }
    search.OnTimer(kSearchSendSearch);
    search.OnTimer(kSearchReadSearch);
    EXPECT_EQ(busyComm.Devices().count, reading == SearchReading::kDrainWaiting ? 12 : 1);
    EXPECT_EQ(
        busyList.CellText(busyComm.Devices().count - 1, kColumnMac),
        reading == SearchReading::kDrainWaiting ? L"00:00:5E:00:53:0C" : L"00:00:5E:00:53:01");
  }
}

TEST_F(SearchSequenceTest, AUnitFirstAnsweringInPassThreeIsAppendedBehind) {
  AnswerSearch(0x01, "A", "192.168.0.20");
  AnswerSearch(0x02, "B", "192.168.0.21");
  bool late = false;
  Run([&](int id) {
    if (id == kSearchReadSearch && sequence.passCount == 2 && !late) {
      late = true;
      AnswerSearch(0x02, "B", "192.168.0.21");  // repeated answers are dropped
      AnswerSearch(0x03, "C", "192.168.0.22");
      AnswerSearch(0x01, "A", "192.168.0.20");
    }
  });

  ASSERT_EQ(comm.Devices().count, 3);
  EXPECT_EQ(list.CellText(2, kColumnName), L"C");
  EXPECT_EQ(list.CellText(2, kColumnMac), L"00:00:5E:00:53:03");
  EXPECT_EQ(list.Rows()[2].background, kEvenRowColour);
  EXPECT_EQ(list.CellText(0, kColumnName), L"A");
  EXPECT_EQ(list.CellText(1, kColumnName), L"B");
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_EQ(UnitRows(), 3);
}

TEST_F(SearchSequenceTest, CancelInPassTwoEndsAtTheEndOfThatPass) {
  Run([&](int id) {
    if (id == kSearchReadSearch && sequence.passCount == 1) {
      sequence.RequestCancel();
    }
  });

  EXPECT_EQ(progress.endResult, kEndCancel);
  EXPECT_EQ(sequence.passCount, 2);
  EXPECT_EQ(clock.TickCount(kSearchReadInfo), 2 * 90);  // pass 2's device-info polls still ran
  EXPECT_EQ(clock.TickCount(kSearchPassEnd), 2);
  EXPECT_EQ(clock.TickCount(kSearchFinish), 0);
  EXPECT_EQ(clock.ticks.back().id, kSearchPassEnd);
  EXPECT_EQ(progress.endedAt, clock.ticks.back().at);
  EXPECT_EQ(progress.positions, (std::vector<int>{0, 20}));
}

TEST_F(SearchSequenceTest, ABrokenSocketEndsEachPassAfterElevenFailedSearchSends) {
  endpoint.failSends = true;
  Run();

  EXPECT_EQ(clock.TickCount(kSearchSendSearch), 5 * 11 + 1);
  EXPECT_EQ(clock.TickCount(kSearchReadSearch), 0);
  EXPECT_EQ(clock.TickCount(kSearchSendInfo), 0);
  std::vector<int> expected;
  for (int pass = 0; pass < 5; ++pass) {
    expected.insert(expected.end(), 10, pass * 20);
    expected.push_back((pass + 1) * 20);
  }
  expected.push_back(100);
  EXPECT_EQ(progress.positions, expected);
  EXPECT_EQ(progress.endResult, kEndCancel);
  EXPECT_EQ(progress.endedAt, 100 + 55 * 10 + 100);
}

// A pass whose device-information sends all fail counts as done, like one whose search sends
// all fail: whichever sends a broken socket refuses, the search ends after five passes with
// the same finish, and every pass keeps its step timing.
TEST_F(SearchSequenceTest, PassesWhoseSendsAllFailCountAndTheSearchEndsAfterFive) {
  struct Case {
    const char* name;
    // Whether the send at this timer fails, given the passes done so far.
    bool (*fails)(int id, int passCount);
    int infoFailedPasses;
    int searchFailedPasses;
  };
  const Case cases[] = {
      {"first pass's device-information sends",
       [](int id, int pass) { return id == kSearchSendInfo && pass == 0; }, 1, 0},
      {"every device-information send", [](int id, int) { return id == kSearchSendInfo; }, 5, 0},
      {"device information in passes 1, 3, 5 and search in passes 2 and 4",
       [](int id, int pass) {
         return (id == kSearchSendInfo && pass % 2 == 0) ||
                (id == kSearchSendSearch && pass % 2 == 1);
       },
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEndpoint failing;
    UnitLink failingComm(failing);
    FakeClock passClock;
    RecordingProgressView passProgress(&passClock);
    MemoryDeviceListView passList;
    SearchSequence search(failingComm, passClock, passProgress, passList);
    search.Start();
    passClock.Run(
        [&](int id) {
          failing.failSends = c.fails(id, search.passCount);
          search.OnTimer(id);
        },
        100000);

    const int info = c.infoFailedPasses;
    const int searched = c.searchFailedPasses;
    const int normal = kSearchPasses - info - searched;
    EXPECT_TRUE(passClock.Idle());
    EXPECT_EQ(search.passCount, kSearchPasses);
    EXPECT_EQ(passClock.TickCount(kSearchSendInfo), info * 91 + normal);
    EXPECT_EQ(passClock.TickCount(kSearchReadInfo), normal * 90);
    EXPECT_EQ(passClock.TickCount(kSearchReadSearch), (normal + info) * 10);
    EXPECT_EQ(passClock.TickCount(kSearchSendSearch), searched * 11 + normal + info + 1);
    EXPECT_EQ(passClock.TickCount(kSearchPassEnd), normal + info);
    // The finish of a search whose passes all ran: the bar at 100, closed 100 ms later.
    ASSERT_EQ(passClock.TickCount(kSearchFinish), 1);
    EXPECT_EQ(passProgress.positions.back(), 100);
    EXPECT_EQ(passProgress.endResult, kEndCancel);
    EXPECT_EQ(passProgress.endedAt, passClock.ticks.at(passClock.ticks.size() - 2).at + 100);
    // A pass with failing device-information sends takes as long as one that polls for the
    // answers: 91 attempts 10 ms apart where the send and its 90 polls would be.
    EXPECT_EQ(passProgress.endedAt, kSearchStartMs + (normal + info) * kSearchPassMs +
                                        searched * 11 * kSearchStepMs + kSearchFinishMs);
    const auto first = std::find_if(passClock.ticks.begin(), passClock.ticks.end(),
                                    [](const auto& t) { return t.id == kSearchSendInfo; });
    const auto end = std::find_if(passClock.ticks.begin(), passClock.ticks.end(),
                                  [](const auto& t) { return t.id == kSearchPassEnd; });
    ASSERT_NE(end, passClock.ticks.end());
    EXPECT_EQ(end->at - first->at, 90 * 10 + 10);
  }
}

// The quick pace: passes go on only while they bring new units or device information is
// missing, and a later pass asks that information only of the units missing it.
struct QuickCase {
  const char* what;
  bool secondInfoLate;  // unit 2's device information comes only when asked again
  bool thirdUnitInPassTwo;
  int passes;
  std::vector<Mac> infoReceivers;  // of the device-information requests, in order
};

class QuickSearchTest : public SearchSequenceTest, public ::testing::WithParamInterface<QuickCase> {
 protected:
  // The device-information requests sent, by their receiver (the every-unit MAC or a unit's).
  std::vector<Mac> InfoRequestReceivers() const {
    std::vector<Mac> receivers;
    for (const auto& sent : endpoint.sends) {
      if (sent.bytes[kOffsetCommand] == kCommandDeviceInfo) {
        Mac receiver{};
        std::copy_n(sent.bytes.begin() + kOffsetReceiverMac, kMacSize, receiver.begin());
        receivers.push_back(receiver);
      }
    }
    return receivers;
  }

  SearchSequence quick{
      comm, clock, progress, list, SearchReading::kDrainWaiting, SearchPace::kQuick};
};

TEST_P(QuickSearchTest, EndsAfterTheFirstPassThatBringsNothingNew) {
  const QuickCase& c = GetParam();
  quick.Start();
  clock.Run([&](int id) {
    if (id == kSearchReadSearch && quick.searchTicks == 1) {
      AnswerSearch(1, "A", "192.168.0.20");
      AnswerSearch(2, "B", "192.168.0.21");
      if (quick.passCount == 1 && c.thirdUnitInPassTwo) {
        AnswerSearch(3, "C", "192.168.0.22");
      }
    }
    if (id == kSearchReadInfo && quick.infoTicks == 1) {
      const std::vector<Mac> asked = InfoRequestReceivers();
      for (std::uint8_t unit = 1; unit <= 3; ++unit) {
        const bool askedNow = asked.back() == kEveryUnitMac || asked.back() == UnitMac(unit);
        const bool late = unit == 2 && c.secondInfoLate && quick.passCount == 0;
        if (askedNow && !late) {
          AnswerInfo(unit, 1, 2, "V2.0", 1, 3);
        }
      }
    }
    quick.OnTimer(id);
  });
  EXPECT_EQ(quick.passCount, c.passes);
  EXPECT_EQ(InfoRequestReceivers(), c.infoReceivers);
  EXPECT_EQ(progress.endResult, kEndCancel);
  EXPECT_EQ(UnitRows(), c.thirdUnitInPassTwo ? 3 : 2);
  EXPECT_EQ(list.CellText(1, kColumnVersion), L"V2.0");
  // Far below the five passes' time: each pass ends its polls once every unit has answered.
  EXPECT_LT(progress.endedAt, kNominalSearchMs / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickSearchTest,
    ::testing::Values(QuickCase{"AllInTheFirstPass", false, false, 2, {kEveryUnitMac}},
                      QuickCase{"InformationMissing", true, false, 2, {kEveryUnitMac, UnitMac(2)}},
                      QuickCase{"AUnitInPassTwo", false, true, 3, {kEveryUnitMac, UnitMac(3)}}),
    [](const ::testing::TestParamInfo<QuickCase>& quickCase) { return quickCase.param.what; });

}  // namespace
}  // namespace kzd
