/*
 * Runs ApplySetOptions on an actual SettingForm and compares what the form shows, refuses or would
 * write. Each run lists one unit through the link into the view, loads the form from that view,
 * applies the options and then reads the form's controls. The order matters: the form is loaded
 * from the listed unit, and the options edit the loaded form. The form and ApplySetOptions share
 * one message recorder, so a refusal from either ends up in the same place. One test stops at the
 * edited controls, the other goes on through Commit to the values to be written.
 */
#include "set_options.h"

#include <gtest/gtest.h>

#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "recording_form_messages.h"
#include "scripted_endpoint.h"
#include "sync_link.h"

namespace kzd {
namespace {

using Checks = std::array<bool, 5>;
using Channels = std::array<bool, 3>;

// Starts on WL, the first box: after the refused "WM,WH" the expected boxes are still {1, 0, 0, 0,
// 0}.
constexpr test::ListedUnit kOlderJapanWl{.newFirmware = false, .bandCode = 101, .remoteCh = 0x02};
constexpr test::ListedUnit kNewerJapanWl{.targetTx = 0x01, .remoteCh = 0x02};
// 0x81 is the custom mark 0x80 plus channel bit 0x01, and customCh goes with it.
constexpr test::ListedUnit kNewerJapanCustom{.targetTx = 0x01, .remoteCh = 0x81, .customCh = 1};
constexpr test::ListedUnit kUnknown{.location = L"Unknown", .targetTxCell = L"Unknown"};

TEST(ApplySetOptions, EditsTheFormAsTheOperatorWouldOrRefusesWithTheFormsMessage) {
  const std::wstring notEnough =
      L"The setting needs a location, at least one Target TX band and at least one Remote CH "
      L"channel (--location, --target-tx, --remote-ch).";
  const struct {
    const char* what;
    test::ListedUnit unit;
    SetOptions options;
    // False with no message stands for the refusal that raises the several-TX warning instead, so
    // a new case that fails silently would not pass.
    bool applied;
    std::optional<std::wstring> message = {};  // the one message shown, if any
    // An empty optional leaves that part of the form unchecked. Boxes follow the location's band
    // order: for Japan WL, WM, WH, JAB/JB, 1.2G, so "wh" expects {0, 0, 1, 0, 0}.
    std::optional<Checks> targetTx = {};
    // Worth stating even when the case gives no Remote CH, because the channels follow the band:
    // the older unit starts at 0x02 and ends with all three boxes checked once WH is picked.
    std::optional<Channels> channels = {};
    std::optional<bool> custom = {};
  } cases[] = {
      {.what = "older firmware takes another band",
       .unit = kOlderJapanWl,
       .options = {.targetTx = "wh"},
       .applied = true,
       .targetTx = Checks{0, 0, 1, 0, 0},
       .channels = Channels{1, 1, 1},
       .custom = false},
      {.what = "older firmware refuses two bands",
       .unit = kOlderJapanWl,
       .options = {.targetTx = "WM,WH"},
       .applied = false,
       .targetTx = Checks{1, 0, 0, 0, 0}},
      {.what = "newer firmware in a new location",
       .unit = kNewerJapanWl,
       .options = {.location = 3, .targetTx = "CE4248,ce6267"},
       .applied = true,
       .targetTx = Checks{0, 1, 0, 1, 0},
       .channels = Channels{0, 0, 1},
       .custom = false},
      {.what = "a new location needs bands",
       .unit = kNewerJapanWl,
       .options = {.location = 2},
       .applied = false,
       .message = notEnough},
      {.what = "a band the location lacks",
       .unit = kNewerJapanWl,
       .options = {.targetTx = "WL,CE3338"},
       .applied = false,
       .message =
           L"--target-tx: CE3338 is not a Target TX band of Japan (WL, WM, WH, JAB/JB, 1.2G)."},
      {.what = "own channels turn Custom on",
       .unit = kNewerJapanWl,
       .options = {.remoteCh = "CH14,ch24"},
       .applied = true,
       .channels = Channels{1, 0, 1},
       .custom = true},
      {.what = "default channels turn Custom off",
       .unit = kNewerJapanCustom,
       .options = {.remoteCh = "default"},
       .applied = true,
       .channels = Channels{0, 1, 0},
       .custom = false},
      {.what = "an octet out of range",
       .unit = kNewerJapanWl,
       .options = {.ip = "10.1.2.255"},
       .applied = false,
       .message = L"IP Address LSByte Error\n255 is not a valid entry. Please specify a value "
                  L"between 1 and 254."},
      {.what = "an address misspelt",
       .unit = kNewerJapanWl,
       .options = {.mask = "255.255.255"},
       .applied = false,
       .message = L"--mask: expected A.B.C.D, each part one to three digits."},
      {.what = "a name longer than the edit",
       .unit = kNewerJapanWl,
       .options = {.name = "ABCDEFGHIJKLMNOPQ"},
       .applied = false,
       .message = L"Enter no more than 16 characters."},
      {.what = "an unknown unit keeps its radio plan",
       .unit = kUnknown,
       .options = {.location = 1},
       .applied = false,
       .message = L"The unit did not report its radio setting (its Target TX reads \"Unknown\"); "
                  L"--location, --target-tx and --remote-ch cannot be set."},
      {.what = "an unknown unit takes a name",
       .unit = kUnknown,
       .options = {.name = "hall 2"},
       .applied = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedEndpoint endpoint;
    UnitLink comm(endpoint);
    MemoryDeviceListView view;
    test::RecordingFormMessages messages;
    test::ListOnly(c.unit, comm, view);
    SettingForm form(view, comm, messages);
    // Loading has to succeed for the unknown unit too; its radio options are refused later, by
    // ApplySetOptions.
    ASSERT_TRUE(form.Load());

    EXPECT_EQ(ApplySetOptions(form, c.options, messages), c.applied);
    if (c.message) {
      // Asserted, not just expected, because the next line indexes the first message. A failure
      // here ends the whole test, so later cases do not run.
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].first, *c.message);
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
    // Only the refused second band raises the several-TX warning.
    EXPECT_EQ(messages.warnings, !c.applied && !c.message ? 1 : 0);
    const SettingFormControls& controls = form.Controls();
    for (int box = 0; c.targetTx && box < 5; ++box) {
      EXPECT_EQ(controls.targetTx[box].checked, (*c.targetTx)[box]) << "box " << box;
    }
    for (int channel = 0; c.channels && channel < 3; ++channel) {
      EXPECT_EQ(controls.channels[channel].checked, (*c.channels)[channel]) << "ch " << channel;
    }
    if (c.custom) {
      EXPECT_EQ(controls.custom.checked, *c.custom);
      // The member must follow the check box, as it is a separate value from what the control
      // shows.
      EXPECT_EQ(form.Members().customCh, *c.custom ? 1 : 0);
    }
    // The literal belongs to the one applied case with a name: "hall 2" is typed and the form
    // holds it in capitals. Another applied name would need its own expected text.
    if (c.options.name && c.applied) {
      EXPECT_EQ(controls.name, L"HALL 2");
    }
  }
}

TEST(ApplySetOptions, OwnChannelsAreWrittenWithTheCustomMark) {
  test::ScriptedEndpoint endpoint;
  UnitLink comm(endpoint);
  MemoryDeviceListView view;
  test::RecordingFormMessages messages;
  test::ListOnly(kNewerJapanWl, comm, view);
  SettingForm form(view, comm, messages);
  ASSERT_TRUE(form.Load());
  ASSERT_TRUE(ApplySetOptions(form, {.targetTx = "WM", .remoteCh = "CH14,CH24"}, messages));
  // Commit reports through a continuation, which Await turns into a return value; each question it
  // asks on the way is answered with 1.
  const CommitResult commit = test::Await<CommitResult>([&](CommitDone done) {
    form.Commit([](std::uint32_t, std::function<void(int)> answer) { answer(1); }, done);
  });
  ASSERT_EQ(commit.outcome, CommitOutcome::kRunSetting);
  // 0x85 is the custom mark 0x80 with 0x01 for CH14 and 0x04 for CH24; the unit's earlier 0x02 is
  // gone.
  EXPECT_EQ(form.PendingValues().remoteCh, 0x85);
  EXPECT_EQ(form.PendingValues().customCh, 1);
  // WM replaces the loaded WL (0x01); had it been added to it, this would be 0x03.
  EXPECT_EQ(form.PendingValues().targetTx, 0x02);
}

}  // namespace
}  // namespace kzd
