/*
 * Drives the setting form without a window: units are listed in an in-memory view, the form is
 * loaded from the selected row, and clicks and typed text are replayed against it. Messages are
 * recorded instead of shown, and the address probe is a callback the test answers itself, so a
 * commit can be let through, refused or held open. The tests go from loading through the box rules
 * to Commit, whose kRunSetting result means the pending values are ready to be written. Rows of a
 * table test share one fixture, so what an earlier row left behind has to be dropped first.
 */
#include "setting_form.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "echo_reply_match.h"
#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "recording_form_messages.h"
#include "scripted_endpoint.h"
#include "sync_link.h"

namespace kzd {
namespace {

using Checks = std::array<bool, 5>;
using Channels = std::array<bool, 3>;

using Unit = test::ListedUnit;

// Holds what a test needs around the form. The form is declared after the link, the list and the
// recorder it is built on, so it is destroyed before them.
class SettingFormTest : public testing::Test {
 protected:
  // The flag lives outside the fixture and one test turns it off, so it is set again for each
  // test.
  SettingFormTest() : comm_(endpoint_) { showTargetTxWarning = true; }

  // Lists the unit in row 0, selects it and loads the form.
  SettingForm& Open(const Unit& unit) {
    test::ListOnly(unit, comm_, view_);
    // Destroys the form of an earlier call, so a reference returned by that call must not be used
    // any more.
    form_.emplace(view_, comm_, messages_);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(form_->Load());
    return *form_;
  }

  // Answers the probe on the spot, so the commit ends without a wait. A probeResult of 1 lets a
  // changed address through, while 0 and -1 stop it; the value has no effect when the form does
  // not probe. Tests that need the wait itself call the form's Commit and keep the answer.
  CommitResult Commit(int probeResult = 1) {
    return test::Await<CommitResult>([&](CommitDone done) {
      form_->Commit(
          [this, probeResult](std::uint32_t address, std::function<void(int)> answer) {
            // Recorded before the answer, so a test can tell how often the form probed and for
            // which address, in network byte order.
            probed_.push_back(address);
            answer(probeResult);
          },
          done);
    });
  }

  // Gathers the five boxes into one value, so that a comparison also catches a click that changed
  // a neighbouring box.
  Checks TargetTxChecked() const {
    Checks checked{};
    for (int box = 0; box < 5; ++box) {
      checked[box] = form_->Controls().targetTx[box].checked;
    }
    return checked;
  }
  // Needed beside TargetTxChecked, where a hidden box and an unchecked one both read as 0.
  Checks TargetTxVisible() const {
    Checks visible{};
    for (int box = 0; box < 5; ++box) {
      visible[box] = form_->Controls().targetTx[box].visible;
    }
    return visible;
  }
  // Index 0 is CH14, 1 is CH19 and 2 is CH24, so {0, 1, 1} means CH19 and CH24.
  Channels ChannelsChecked() const {
    Channels checked{};
    for (int channel = 0; channel < 3; ++channel) {
      checked[channel] = form_->Controls().channels[channel].checked;
    }
    return checked;
  }
  // The three channel boxes are expected to be enabled or disabled together, so one bool can stand
  // for them; a mixed state fails the test here.
  bool ChannelsEnabled() const {
    const auto& channels = form_->Controls().channels;
    EXPECT_TRUE(channels[0].enabled == channels[1].enabled &&
                channels[1].enabled == channels[2].enabled);
    return channels[0].enabled;
  }

  test::ScriptedEndpoint endpoint_;
  UnitLink comm_;
  MemoryDeviceListView view_;
  test::RecordingFormMessages messages_;
  // Optional because the form can be loaded only after Open has filled the list, and because table
  // tests drop it between rows.
  std::optional<SettingForm> form_;
  std::vector<std::uint32_t> probed_;
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(SettingFormTest, LoadFillsTextsCaptionAndAddresses) {
  const SettingForm& form = Open({.name = L"KZD-01 A", .ip = L"192.168.0.10", .mask = L"garbage"});
  EXPECT_EQ(form.Controls().caption, L"Setting - [KZD-01 A]");
  EXPECT_EQ(form.Controls().name, L"KZD-01 A");
  EXPECT_EQ(form.Controls().ipOctets, (std::array<std::wstring, 4>{L"192", L"168", L"0", L"10"}));
  // The address is kept in host order: 192, 168, 0 and 10 are C0, A8, 00 and 0A.
  EXPECT_EQ(form.Members().origIp, 0xC0A8000Au);
  // A text that is no dotted address reads as 255s.
  EXPECT_EQ(form.Controls().maskOctets,
            (std::array<std::wstring, 4>{L"255", L"255", L"255", L"255"}));
  // Still 0 although the unit's default location is Japan: after Load the combo index carries the
  // location. The member follows a change made through SelectLocation, and PendingValues has the
  // code after Commit.
  EXPECT_EQ(form.Members().location, 0);
  EXPECT_EQ(form.Members().selectedItem, 0);
}

TEST_F(SettingFormTest, LoadEndsAtOnceWithoutAUnitRow) {
  // Both forms in this test are built directly, because Open would list a unit first and expect
  // Load to succeed.
  SettingForm noSelection(view_, comm_, messages_);
  EXPECT_FALSE(noSelection.Load());
  view_.InsertRow(0);  // a placeholder row: no unit behind it
  view_.Select(0);
  SettingForm placeholder(view_, comm_, messages_);
  EXPECT_FALSE(placeholder.Load());
}

TEST_F(SettingFormTest, LoadShowsTheRadioPlanByLocationAndFirmware) {
  const std::vector<std::wstring> allItems = {L"Undefined", L"Japan", L"North America", L"Europe",
                                              L"China"};
  // Each row pairs a unit with the state expected after Load. Target TX flags count boxes from bit
  // 0, and a bit without a visible box is dropped: 0x1A is bits 1, 3 and 4, North America shows
  // boxes 0 to 2, so only box 1 is checked. In remoteCh, bits 0 to 2 are CH14, CH19 and CH24, so
  // 0x06 checks the last two. Rows with older firmware give a band code in place of the flags.
  const struct {
    const char* what;
    Unit unit;
    std::vector<std::wstring> items;
    int index;
    bool comboEnabled;
    std::array<const wchar_t*, 5> captions;
    Checks visible;
    Checks checked;
    bool labelsVisible[2];  // Target TX, Remote CH
    bool remoteAreaVisible;
    Channels channels;
    // True for the unit with Custom on, and also for the unit that refused its device information,
    // whose channel boxes are hidden.
    bool channelsEnabled;
    bool customChecked;
    // Band 0 and an undefined location leave no box checked, so OK is off. The unit that refused
    // its device information has no radio plan to choose, so OK is on with nothing checked.
    bool ok;
  } cases[] = {
      {.what = "newer Europe 0x1F",
       .unit = {.location = L"Europe",
                .targetTxCell = L"CE3338,CE4248,CE5157,CE6267",
                .targetTx = 0x1F,
                .remoteCh = 0x04},
       .items = allItems,
       .index = 3,
       .comboEnabled = true,
       .captions = {L"CE3338", L"CE4248", L"CE5157", L"CE6267", L""},
       .visible = {1, 1, 1, 1, 0},
       .checked = {1, 1, 1, 1, 0},
       .labelsVisible = {true, true},
       .remoteAreaVisible = true,
       .channels = {0, 0, 1},
       .channelsEnabled = false,
       .customChecked = false,
       .ok = true},
      {.what = "older Japan band 6",
       .unit = {.targetTxCell = L"JAB/JB", .newFirmware = false, .bandCode = 6, .remoteCh = 0x06},
       .items = allItems,
       .index = 1,
       .comboEnabled = true,
       .captions = {L"WL", L"WM", L"WH", L"JAB/JB", L"1.2G"},
       .visible = {1, 1, 1, 1, 1},
       .checked = {0, 0, 0, 1, 0},
       .labelsVisible = {true, true},
       .remoteAreaVisible = true,
       .channels = {0, 1, 1},
       .channelsEnabled = false,
       .customChecked = false,
       .ok = true},
      {.what = "older Japan band 0",
       .unit =
           {.targetTxCell = L"Undefined", .newFirmware = false, .bandCode = 0, .remoteCh = 0x06},
       .items = allItems,
       .index = 1,
       .comboEnabled = true,
       .captions = {L"WL", L"WM", L"WH", L"JAB/JB", L"1.2G"},
       .visible = {1, 1, 1, 1, 1},
       .checked = {0, 0, 0, 0, 0},
       .labelsVisible = {true, true},
       .remoteAreaVisible = true,
       .channels = {0, 1, 1},
       .channelsEnabled = false,
       .customChecked = false,
       .ok = false},
      {.what = "older China custom",
       .unit = {.location = L"China",
                .targetTxCell = L"CN2935",
                .newFirmware = false,
                .bandCode = 132,
                .remoteCh = 0x81,
                .customCh = 1},
       .items = allItems,
       .index = 4,
       .comboEnabled = true,
       .captions = {L"CN2935", L"", L"", L"", L""},
       .visible = {1, 0, 0, 0, 0},
       .checked = {1, 0, 0, 0, 0},
       .labelsVisible = {true, true},
       .remoteAreaVisible = true,
       .channels = {1, 0, 0},
       .channelsEnabled = true,
       .customChecked = true,
       .ok = true},
      {.what = "newer North America ignores bits it has no box for",
       .unit = {.location = L"North America",
                .targetTxCell = L"U3040",
                .targetTx = 0x1A,
                .remoteCh = 0x02},
       .items = allItems,
       .index = 2,
       .comboEnabled = true,
       .captions = {L"U1424", L"U3040", L"U4250", L"", L""},
       .visible = {1, 1, 1, 0, 0},
       .checked = {0, 1, 0, 0, 0},
       .labelsVisible = {true, true},
       .remoteAreaVisible = true,
       .channels = {0, 1, 0},
       .channelsEnabled = false,
       .customChecked = false,
       .ok = true},
      {.what = "unit that refused its device information",
       .unit = {.location = L"Unknown",
                .targetTxCell = L"Unknown",
                .newFirmware = false,
                .bandCode = 23,
                .remoteCh = 0x07,
                .customCh = 1},
       .items = {L"Unknown"},
       .index = 0,
       .comboEnabled = false,
       .captions = {L"WL", L"WM", L"WH", L"JAB/JB", L"1.2G"},
       .visible = {0, 0, 0, 0, 0},
       .checked = {0, 0, 0, 0, 0},
       .labelsVisible = {false, false},
       .remoteAreaVisible = false,
       .channels = {0, 0, 0},
       .channelsEnabled = true,
       .customChecked = false,
       .ok = true},
      {.what = "undefined location",
       .unit = {.location = L"Undefined",
                .targetTxCell = L"Undefined",
                .targetTx = 0x01,
                .remoteCh = 0x02},
       .items = allItems,
       .index = 0,
       .comboEnabled = true,
       .captions = {L"WL", L"WM", L"WH", L"JAB/JB", L"1.2G"},
       .visible = {0, 0, 0, 0, 0},
       .checked = {0, 0, 0, 0, 0},
       .labelsVisible = {false, true},
       .remoteAreaVisible = true,
       .channels = {0, 1, 0},
       .channelsEnabled = false,
       .customChecked = false,
       .ok = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Open replaces the content of the list, so the form built on the previous row goes first.
    form_.reset();
    const SettingFormControls& controls = Open(c.unit).Controls();
    EXPECT_EQ(controls.locationItems, c.items);
    EXPECT_EQ(controls.locationIndex, c.index);
    EXPECT_EQ(controls.locationEnabled, c.comboEnabled);
    for (int box = 0; box < 5; ++box) {
      // Captions are compared for visible boxes only; those given in the table for hidden boxes
      // are not checked.
      if (c.visible[box]) {
        EXPECT_EQ(controls.targetTx[box].caption, c.captions[box]) << "box " << box;
      }
    }
    EXPECT_EQ(TargetTxVisible(), c.visible);
    EXPECT_EQ(TargetTxChecked(), c.checked);
    EXPECT_EQ(controls.targetTxLabelVisible, c.labelsVisible[0]);
    EXPECT_EQ(controls.remoteChLabelVisible, c.labelsVisible[1]);
    EXPECT_EQ(controls.custom.visible, c.remoteAreaVisible);
    EXPECT_EQ(controls.channels[0].visible, c.remoteAreaVisible);
    EXPECT_EQ(ChannelsChecked(), c.channels);
    EXPECT_EQ(ChannelsEnabled(), c.channelsEnabled);
    EXPECT_EQ(controls.custom.checked, c.customChecked);
    EXPECT_EQ(controls.okEnabled, c.ok);
  }
}

// ---------------------------------------------------------------------------------------------
// Target TX, Custom and channel rules

TEST_F(SettingFormTest, OlderFirmwareKeepsOneTargetTxAndWarnsUntilToldNotTo) {
  // Band code 101 is WL, so box 0 starts out checked.
  SettingForm& form = Open({.newFirmware = false, .bandCode = 101, .remoteCh = 0x02});
  ASSERT_EQ(TargetTxChecked(), (Checks{1, 0, 0, 0, 0}));

  EXPECT_TRUE(form.ClickTargetTx(1));  // WM
  // Older firmware holds one band code, so checking WM clears WL instead of adding to it.
  EXPECT_EQ(TargetTxChecked(), (Checks{0, 1, 0, 0, 0}));
  EXPECT_EQ(messages_.warnings, 1);
  // The band code follows the click at once, from 101 for WL to 105 for WM.
  EXPECT_EQ(form.Members().bandCode, 105);
  // With Custom off the channels are replaced by the defaults of the new band: the loaded CH19
  // becomes CH19 and CH24.
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 1, 1}));
  EXPECT_FALSE(ChannelsEnabled());

  showTargetTxWarning = false;         // "Don't ask me again" ticked
  EXPECT_TRUE(form.ClickTargetTx(2));  // WH
  EXPECT_EQ(TargetTxChecked(), (Checks{0, 0, 1, 0, 0}));
  // Still 1: clearing the flag silences the warning, while the switch to WH goes through as
  // before.
  EXPECT_EQ(messages_.warnings, 1);
  EXPECT_EQ(ChannelsChecked(), (Channels{1, 1, 1}));
}

TEST_F(SettingFormTest, NewerFirmwareTakesSeveralTargetTxAndDefaultsFromTheFirstInSearchOrder) {
  // 0x04 is bit 2, so WH is the one box checked at the start.
  SettingForm& form = Open({.targetTx = 0x04, .remoteCh = 0x07});  // WH
  form.ClickTargetTx(4);                                           // 1.2G
  form.ClickTargetTx(0);                                           // WL
  // Boxes 0, 2 and 4 stay checked together and no warning is counted, unlike on older firmware.
  EXPECT_EQ(TargetTxChecked(), (Checks{1, 0, 1, 0, 1}));
  EXPECT_EQ(messages_.warnings, 0);
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 1, 0}));  // WL: CH19 only
  // The loaded 0x07 is gone. The default comes from WL alone and is not the union of the checked
  // bands, which would still be 0x07 because WH by itself stands for all three channels.
  EXPECT_EQ(form.Members().remoteCh, 0x02);
  EXPECT_FALSE(ChannelsEnabled());
}

TEST_F(SettingFormTest, DefaultChannelsFollowTheBandAndEmptyWithIt) {
  SettingForm& form =
      Open({.location = L"Europe", .targetTxCell = L"CE3338", .targetTx = 0x01, .remoteCh = 0x04});
  form.ClickTargetTx(0);  // CE3338 off, CE6267 on
  form.ClickTargetTx(3);
  // After the first click no band was checked, so it is the second click that brings CH24 in as
  // the default of CE6267.
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 0, 1}));
  EXPECT_FALSE(ChannelsEnabled());
  EXPECT_TRUE(form.Controls().okEnabled);

  form.ClickTargetTx(3);  // the only band unchecked
  // With no band left there is no default to take, so the boxes and the remoteCh value empty
  // together and OK goes off.
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 0, 0}));
  EXPECT_EQ(form.Members().remoteCh, 0);
  EXPECT_FALSE(form.Controls().okEnabled);
}

TEST_F(SettingFormTest, CustomChannelsStayThroughTargetTxClicksAndCustomOffRestoresDefaults) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});  // WL, CH19
  // Custom opens the channel boxes but keeps the default CH19 checked, which is why the click on
  // channel 1 below turns it off.
  EXPECT_TRUE(form.ClickCustom());
  EXPECT_TRUE(ChannelsEnabled());
  EXPECT_EQ(form.Members().customCh, 1);
  form.ClickChannel(0);   // CH14 on
  form.ClickChannel(1);   // CH19 off
  form.ClickTargetTx(2);  // WH
  EXPECT_EQ(ChannelsChecked(), (Channels{1, 0, 0}));
  // 0x81 is CH14 in bit 0 plus bit 7, which is set while Custom is on. The click on WH brought
  // back no default.
  EXPECT_EQ(form.Members().remoteCh, 0x81);
  EXPECT_TRUE(form.Controls().okEnabled);

  form.ClickChannel(0);  // no channel left
  // A checked band is not enough for OK; a channel must be checked too.
  EXPECT_FALSE(form.Controls().okEnabled);

  // WL and WH are both checked now and WH was clicked last, yet the default is taken from WL: the
  // order of the clicks does not decide.
  EXPECT_TRUE(form.ClickCustom());
  EXPECT_EQ(form.Members().customCh, 0);
  EXPECT_EQ(form.Members().remoteCh, 0x02);  // WL comes first: CH19
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 1, 0}));
  EXPECT_FALSE(ChannelsEnabled());
  EXPECT_FALSE(form.ClickChannel(0));  // disabled boxes take no clicks
}

// ---------------------------------------------------------------------------------------------
// Location changes

TEST_F(SettingFormTest, AnotherLocationClearsEveryBoxUntilABandIsChosen) {
  // 0x81 with customCh 1 loads as Custom on with CH14 checked.
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x81, .customCh = 1});
  ASSERT_TRUE(form.Controls().custom.checked);

  EXPECT_TRUE(form.SelectLocation(2));  // North America
  // A box stands for another band in each location, so the old checks cannot be carried over.
  // Bands, channels and Custom are dropped together, and OK goes off with them.
  EXPECT_EQ(TargetTxChecked(), (Checks{0, 0, 0, 0, 0}));
  EXPECT_EQ(TargetTxVisible(), (Checks{1, 1, 1, 0, 0}));
  EXPECT_EQ(form.Controls().targetTx[0].caption, L"U1424");
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 0, 0}));
  EXPECT_FALSE(form.Controls().custom.checked);
  EXPECT_EQ(form.Members().customCh, 0);
  EXPECT_EQ(form.Members().location, 2);
  EXPECT_FALSE(form.Controls().okEnabled);
  // North America has three boxes, so box 3 is hidden and a click on it is refused.
  EXPECT_FALSE(form.ClickTargetTx(3));  // hidden

  form.ClickTargetTx(0);  // U1424: CH19
  // Custom was cleared by the location change, so the band's default channel is filled in again.
  EXPECT_EQ(ChannelsChecked(), (Channels{0, 1, 0}));
  EXPECT_TRUE(form.Controls().okEnabled);

  // Choosing Undefined by hand hides the channel area and its label as well, whereas a unit loaded
  // as undefined keeps both visible.
  EXPECT_TRUE(form.SelectLocation(0));  // Undefined
  EXPECT_EQ(TargetTxVisible(), (Checks{0, 0, 0, 0, 0}));
  EXPECT_FALSE(form.Controls().targetTxLabelVisible);
  EXPECT_FALSE(form.Controls().remoteChLabelVisible);
  EXPECT_FALSE(form.Controls().custom.visible);
  EXPECT_FALSE(form.Controls().channels[1].visible);
  EXPECT_FALSE(form.Controls().okEnabled);
}

TEST_F(SettingFormTest, PickingTheSameLocationAgainChangesNothing) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x81, .customCh = 1});
  const SettingFormMembers before = form.Members();
  // Index 1 is Japan, the location already loaded. The pick is accepted but must not run the
  // clearing of a real change, or the Custom channel would be lost.
  EXPECT_TRUE(form.SelectLocation(1));
  EXPECT_TRUE(form.Controls().custom.checked);
  EXPECT_EQ(ChannelsChecked(), (Channels{1, 0, 0}));
  EXPECT_EQ(form.Members().remoteCh, before.remoteCh);
  EXPECT_EQ(form.Members().customCh, 1);
}

TEST_F(SettingFormTest, UnknownUnitCannotChangeItsRadioPlan) {
  SettingForm& form = Open({.location = L"Unknown", .targetTxCell = L"Unknown"});
  // The combo holds the single item Unknown and the boxes are hidden, so radio actions are
  // refused. OK stays on because mask, name and address can still be set.
  EXPECT_FALSE(form.SelectLocation(1));
  EXPECT_FALSE(form.ClickTargetTx(0));
  EXPECT_FALSE(form.ClickCustom());
  EXPECT_TRUE(form.Controls().okEnabled);
}

// ---------------------------------------------------------------------------------------------
// Octet checks

TEST_F(SettingFormTest, LeavingAnOctetWarnsUnlessTheDialogIsClosing) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});
  // Octets 0 to 3 are the address and 4 to 7 the mask, so octet 6 below is the third one of the
  // mask.
  form.SetOctetText(0, L"224");
  // The second argument tells that the dialog is closing. A wrong octet then passes without a
  // message, so a bad entry does not get in the way of Cancel.
  EXPECT_EQ(form.LeaveOctet(0, true), OctetCheck::kPassed);  // focus goes to Cancel
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(form.LeaveOctet(0, false), OctetCheck::kOutOfRange);
  form.SetOctetText(6, L"");
  EXPECT_EQ(form.LeaveOctet(6, false), OctetCheck::kEmpty);
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[0].second, kMsgWarning);
  // A mask octet may be 0 to 255, a wider range than that of the first address octet, where 224
  // was refused.
  EXPECT_EQ(messages_.shown[1].first, L"Please specify a value between 0 and 255.");

  form.Cancel();
  // The 224 is still in the edit, but after Cancel it is no longer checked.
  EXPECT_EQ(form.LeaveOctet(0, false), OctetCheck::kPassed);
  EXPECT_EQ(messages_.shown.size(), 2u);
  EXPECT_FALSE(form.SetOctetText(1, L"1000"));  // more than the edit holds
}

// ---------------------------------------------------------------------------------------------
// Commit

TEST_F(SettingFormTest, CommitTurnsTheBoxesIntoLocationBandAndTargetTxFlags) {
  // The flags hold the checked boxes as bits, while the band code names just one of them. WL and
  // WH give 0x01 | 0x04 = 0x05 and code 110, not the 101 of WL. For Europe, 0x1F loses bit 4,
  // which has no box, and becomes 0x0F. A unit that refused its device information keeps band code
  // 23 and gets location 0 and no flags.
  const struct {
    const char* what;
    Unit unit;
    // What the user does between loading and OK. An empty edit shows that Commit maps the loaded
    // boxes without any click.
    std::function<void(SettingForm&)> edit;
    std::uint8_t location;
    std::uint8_t targetTx;
    std::uint8_t bandCode;
  } cases[] = {
      {.what = "newer Japan WL and WH",
       .unit = {.targetTx = 0x01, .remoteCh = 0x02},
       .edit = [](SettingForm& f) { f.ClickTargetTx(2); },
       .location = 1,
       .targetTx = 0x05,
       .bandCode = 110},
      {.what = "China box 1",
       .unit = {.newFirmware = false, .bandCode = 101, .remoteCh = 0x02},
       .edit =
           [](SettingForm& f) {
             f.SelectLocation(4);
             f.ClickTargetTx(0);
           },
       .location = 4,
       .targetTx = 0x01,
       .bandCode = 132},
      {.what = "newer Europe 0x1F, the last checked box gives the band",
       .unit =
           {.location = L"Europe", .targetTxCell = L"CE3338", .targetTx = 0x1F, .remoteCh = 0x04},
       .edit = [](SettingForm&) {},
       .location = 3,
       .targetTx = 0x0F,
       .bandCode = 36},
      {.what = "unit that refused its device information",
       .unit = {.location = L"Unknown",
                .targetTxCell = L"Unknown",
                .newFirmware = false,
                .bandCode = 23,
                .targetTx = 0x03},
       .edit = [](SettingForm&) {},
       .location = 0,
       .targetTx = 0x00,
       .bandCode = 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form_.reset();
    SettingForm& form = Open(c.unit);
    c.edit(form);
    ASSERT_EQ(Commit().outcome, CommitOutcome::kRunSetting);
    const SettingValues values = form.PendingValues();
    EXPECT_EQ(values.location, c.location);
    EXPECT_EQ(values.targetTx, c.targetTx);
    EXPECT_EQ(values.bandCode, c.bandCode);
  }
}

TEST_F(SettingFormTest, CommitHandsOverThePendingValues) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});
  form.SetName(L"AB");
  form.SetOctetText(3, L"010");
  form.SetOctetText(7, L"128");
  ASSERT_EQ(Commit().outcome, CommitOutcome::kRunSetting);
  const SettingValues values = form.PendingValues();
  // Names are padded with spaces to 16 characters: AB gets 14 of them, and the empty name below
  // becomes 16 spaces.
  EXPECT_EQ(values.newName, L"AB" + std::wstring(14, L' '));
  // The typed 010 is decimal 10, 0x0A, and not octal 8.
  EXPECT_EQ(values.newIp, 0x0A01020Au);
  EXPECT_EQ(values.ipOctetText[3], L"010");  // as typed
  // Octet 7 is the last one of the mask, and 128 is 0x80.
  EXPECT_EQ(values.newMask, 0xFFFFFF80u);
  EXPECT_EQ(values.remoteCh, 0x02);
  EXPECT_EQ(values.customCh, 0);
  EXPECT_EQ(values.selectedItem, 0);
  // OK goes off once the values have been handed over.
  EXPECT_FALSE(form.Controls().okEnabled);
  // The link addresses the unit by its record.
  EXPECT_EQ(comm_.TargetMac()[5], 0x5F);
  EXPECT_EQ(comm_.TargetIp(), htonl(0x0A010203));

  form.SetName(L"");
  ASSERT_EQ(Commit().outcome, CommitOutcome::kRunSetting);
  EXPECT_EQ(form.PendingValues().newName, std::wstring(16, L' '));
}

// The fields of the values the setting sequence writes.
auto Written(const SettingValues& v) {
  // The octet texts and selectedItem are left out, since they serve the list and are not sent to
  // the unit.
  return std::make_tuple(v.newName, v.newIp, v.newMask, v.bandCode, v.remoteCh, v.customCh,
                         v.location, v.targetTx);
}

// OK fixes the values. While the probe runs the form takes no edit or action, checks no octet
// (no box may open over the wait), and a second OK starts nothing; what the answer starts is
// what was checked at OK.
TEST_F(SettingFormTest, WhileTheProbeRunsTheValuesCheckedAtOkStand) {
  SettingForm& form = Open({.ip = L"10.1.2.3", .targetTx = 0x01, .remoteCh = 0x02});
  form.SetOctetText(3, L"99");
  // The answer is kept and not called, which holds the commit open so that the form can be tested
  // in the middle of it.
  std::function<void(int)> answer;
  std::optional<CommitResult> result;
  form.Commit(
      [this, &answer](std::uint32_t address, std::function<void(int)> held) {
        probed_.push_back(address);
        answer = std::move(held);
      },
      [&result](const CommitResult& r) { result = r; });
  ASSERT_TRUE(answer);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(form.Committing());
  const SettingValues atOk = form.PendingValues();
  // 0x63 is 99, the octet typed before OK.
  EXPECT_EQ(atOk.newIp, 0x0A010263u);
  EXPECT_EQ(atOk.targetTx, 0x01);

  EXPECT_FALSE(form.SetOctetText(3, L"12"));
  EXPECT_FALSE(form.SetOctetText(3, L""));
  EXPECT_FALSE(form.SetName(L"LATE"));
  EXPECT_FALSE(form.SelectLocation(3));
  EXPECT_FALSE(form.ClickTargetTx(2));
  EXPECT_FALSE(form.ClickCustom());
  EXPECT_FALSE(form.ClickChannel(0));
  EXPECT_EQ(form.LeaveOctet(3, false), OctetCheck::kPassed);
  // The second commit reports through its own callback at once and leaves the first one waiting.
  // Its probe is not called, so probed_ still has one entry.
  std::optional<CommitResult> second;
  form.Commit([this](std::uint32_t address, auto) { probed_.push_back(address); },
              [&second](const CommitResult& r) { second = r; });
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->outcome, CommitOutcome::kCommitPending);
  EXPECT_EQ(probed_.size(), 1u);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(form.Controls().ipOctets[3], L"99");

  answer(kProbeFree);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->outcome, CommitOutcome::kRunSetting);
  EXPECT_FALSE(form.Committing());
  EXPECT_EQ(Written(form.PendingValues()), Written(atOk));
}

// Cancel, Esc or the close box while the probe runs: whatever the answer, nothing is shown and
// nothing is to be written.
TEST_F(SettingFormTest, CancelWhileTheProbeRunsEndsTheCommitQuietly) {
  for (const int probeResult : {kProbeFree, kProbeInUse, kProbeImpossible}) {
    SCOPED_TRACE(probeResult);
    form_.reset();
    messages_.shown.clear();
    SettingForm& form = Open({.ip = L"10.1.2.3", .targetTx = 0x01, .remoteCh = 0x02});
    form.SetOctetText(3, L"99");
    std::function<void(int)> answer;
    std::optional<CommitResult> result;
    form.Commit([&answer](std::uint32_t, std::function<void(int)> held) { answer = held; },
                [&result](const CommitResult& r) { result = r; });
    ASSERT_TRUE(answer);
    form.Cancel();
    // Cancel does not report the end itself. The result comes when the probe answers, so the form
    // has to live until then.
    EXPECT_FALSE(result.has_value());
    answer(probeResult);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, CommitOutcome::kCancelled);
    EXPECT_TRUE(messages_.shown.empty());
  }
}

TEST_F(SettingFormTest, CommitRefusesMasksOutsideTheTable) {
  const struct {
    std::array<const wchar_t*, 4> mask;
    bool accepted;
  } cases[] = {
      {{L"255", L"255", L"255", L"0"}, true},   {{L"255", L"0", L"255", L"0"}, false},
      {{L"0", L"0", L"0", L"0"}, false},        {{L"255", L"255", L"255", L"255"}, false},
      {{L"255", L"255", L"255", L"254"}, true},
  };
  for (const auto& c : cases) {
    form_.reset();
    messages_.shown.clear();
    SettingForm& form = Open({.ip = L"10.1.2.3", .targetTx = 0x01, .remoteCh = 0x02});
    form.SetOctetText(3, L"99");  // a new address, so a refused mask must stop before the probe
    for (int i = 0; i < 4; ++i) {
      form.SetOctetText(kFirstMaskOctet + i, c.mask[i]);
    }
    probed_.clear();
    const CommitResult result = Commit();
    SCOPED_TRACE(testing::Message()
                 << c.mask[0] << "." << c.mask[1] << "." << c.mask[2] << "." << c.mask[3]);
    if (c.accepted) {
      EXPECT_EQ(result.outcome, CommitOutcome::kRunSetting);
      EXPECT_TRUE(messages_.shown.empty());
      continue;
    }
    EXPECT_EQ(result.outcome, CommitOutcome::kStayOpen);
    // The refusal concerns the mask as a whole, so the focus goes to its first octet, with the
    // text selected for retyping.
    EXPECT_EQ(result.focusOctet, kFirstMaskOctet);
    EXPECT_TRUE(result.selectOctetText);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, kMaskRefusedMessage);
    EXPECT_EQ(messages_.shown[0].second, kMsgWarning);
    EXPECT_TRUE(probed_.empty());
    // OK stays on after a refusal, so the mask can be corrected and committed again.
    EXPECT_TRUE(form.Controls().okEnabled);
  }
}

TEST_F(SettingFormTest, CommitProbesOnlyAChangedAddressAndRefusesAnyAnswerButFree) {
  SettingForm& form = Open({.ip = L"10.1.2.3", .targetTx = 0x01, .remoteCh = 0x02});
  // An answer of 0 would mean that the address is taken, so kRunSetting shows that no probe was
  // asked. The unit itself would answer an echo to its own address.
  EXPECT_EQ(Commit(0).outcome, CommitOutcome::kRunSetting);
  EXPECT_TRUE(probed_.empty());

  const struct {
    int probeResult;
    CommitOutcome outcome;
    const wchar_t* message;  // nullptr: none shown
  } cases[] = {
      {.probeResult = 1, .outcome = CommitOutcome::kRunSetting, .message = nullptr},
      {.probeResult = 0,
       .outcome = CommitOutcome::kAddressInUse,
       .message = L"Specified IP has already\nbeen used with other devices."},
      // No ICMP socket: nothing is known about the address, and nothing is written.
      {.probeResult = -1,
       .outcome = CommitOutcome::kAddressNotChecked,
       .message = kAddressNotCheckedMessage},
  };
  // One form is committed three times. 77 counts as changed in each row, because the form goes on
  // comparing with the loaded address and not with the one last committed.
  for (const auto& row : cases) {
    messages_.shown.clear();
    probed_.clear();
    form.SetOctetText(3, L"77");
    EXPECT_EQ(Commit(row.probeResult).outcome, row.outcome) << row.probeResult;
    ASSERT_EQ(probed_.size(), 1u);
    // The probe gets the address in network order; 0x4D is 77.
    EXPECT_EQ(probed_[0], htonl(0x0A01024D));
    if (row.message == nullptr) {
      EXPECT_TRUE(messages_.shown.empty());
      continue;
    }
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, row.message);
    EXPECT_EQ(messages_.shown[0].second, kMsgFailure);
  }

  // Another listed unit's address is taken even where no echo would reach it.
  DeviceNode other;
  other.ipAddress = htonl(0x0A010209);
  comm_.Devices().Append(other);
  messages_.shown.clear();
  probed_.clear();
  form.SetOctetText(3, L"9");
  // The probe would answer that the address is free, so this refusal comes from the listed units,
  // which are checked before a probe is sent.
  EXPECT_EQ(Commit(1).outcome, CommitOutcome::kAddressInUse);
  EXPECT_TRUE(probed_.empty());
  EXPECT_EQ(messages_.shown.size(), 1u);
}

TEST_F(SettingFormTest, CommitChecksOctetsTheFocusNeverLeft) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});
  form.SetOctetText(3, L"255");  // Enter pressed while still in the edit
  // LeaveOctet was not called, so Commit has to run the octet check itself. 255 would pass in a
  // mask but not as the last octet of the address.
  const CommitResult result = Commit();
  EXPECT_EQ(result.outcome, CommitOutcome::kStayOpen);
  EXPECT_EQ(result.focusOctet, 3);
  EXPECT_TRUE(result.selectOctetText);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first,
            L"IP Address LSByte Error\n255 is not a valid entry. Please specify a value between 1 "
            L"and 254.");
  EXPECT_TRUE(probed_.empty());
  EXPECT_TRUE(form.Controls().okEnabled);
}

TEST_F(SettingFormTest, CommitWritesTheChannelsShownAfterALocationChange) {
  SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});  // WL: CH19 by default
  form.SelectLocation(3);
  // Custom is switched on before a band is chosen, so the click on CE3338 fills in no default and
  // CH24 is the only channel checked. 0x84 is its bit 0x04 plus the Custom bit 0x80.
  form.ClickCustom();
  form.ClickTargetTx(0);  // CE3338
  form.ClickChannel(2);   // CH24 only
  ASSERT_EQ(Commit().outcome, CommitOutcome::kRunSetting);
  EXPECT_EQ(form.PendingValues().remoteCh, 0x84);
  EXPECT_EQ(form.PendingValues().customCh, 1);
}

TEST_F(SettingFormTest, OnlyACompletedSettingStoresTheTargetTxFlags) {
  for (const bool completed : {false, true}) {
    form_.reset();
    SettingForm& form = Open({.targetTx = 0x01, .remoteCh = 0x02});
    // Adds WM to WL, so the pending flags are 0x01 | 0x02 = 0x03.
    form.ClickTargetTx(1);
    ASSERT_EQ(Commit().outcome, CommitOutcome::kRunSetting);
    // Reports how the setting ended. After a failure the record must keep 0x01, because the new
    // flags were not confirmed.
    form.SettingEnded(completed);
    EXPECT_EQ(comm_.Devices().NodeByNumber(0)->targetTx, completed ? 0x03 : 0x01);
  }
}

}  // namespace
}  // namespace kzd
