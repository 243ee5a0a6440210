/*
 * Runs the setting sequence against a scripted unit on simulated time and checks what it sent,
 * when it armed each step and what it left behind. Harness ties the parts together: a test queues
 * the unit's replies in the order the requests will ask for them, then Run starts the sequence and
 * passes each fake timer to OnTimer. Because replies are matched by order, a test that changes the
 * expected requests must change its queue as well. Afterwards the recorded sends, armings,
 * progress calls, device record and list row are compared with expected values. The last test
 * needs no harness and checks the Target TX text function directly.
 */
#include "setting_sequence.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "fake_clock.h"
#include "fake_deadline.h"
#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "recording_progress_view.h"
#include "scripted_endpoint.h"

namespace kzd {
namespace {

// Each step is the one-shot timer of that id; the ids stay as they always were.
static_assert(kStepMaskWrite == 1000 && kStepMaskAck == 1100 && kStepNameWrite == 2000 &&
              kStepNameAck == 2100 && kStepBandWrite == 3000 && kStepBandAck == 3100 &&
              kStepBandRead == 4000 && kStepBandVerify == 4100 && kStepCustomWrite == 4200 &&
              kStepCustomAck == 4201 && kStepCustomRead == 4300 && kStepCustomVerify == 4301 &&
              kStepIpWrite == 5000 && kStepIpAck == 5100 && kStepIpSettle1 == 5200 &&
              kStepIpSettle2 == 5300 && kStepIpReadBack == 5400 && kStepTargetWrite == 6200 &&
              kStepTargetAck == 6201 && kStepTargetRead == 6300 && kStepTargetVerify == 6301 &&
              kStepDone == 9000 && kStepFailed == 9999);

using test::FakeClock;
using test::Mac;
using test::RecordingProgressView;
using test::ScriptedEndpoint;
using Bytes = std::vector<std::uint8_t>;
using Arming = FakeClock::Arming;

const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The constructor's MAC cell, 02:00:00:01:02:03, spells out these same bytes and must change with
// them. The leading 0x02 marks both addresses as locally administered.
const Mac kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
// In host byte order, as the form's values hold it; IpReply converts it to the order used in
// replies.
constexpr std::uint32_t kNewIp = 0xC0A80032;  // 192.168.0.50

// A request as the unit sees it: kind and command code.
struct Request {
  std::uint8_t kind;
  std::uint8_t command;
  // Needed by the vector comparisons and by std::count, which look for whole requests rather than
  // single fields.
  friend bool operator==(const Request&, const Request&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Request. The command is widened to int because a std::uint8_t would be streamed as a character.
void PrintTo(const Request& r, std::ostream* os) {
  *os << (r.kind == kKindWrite ? "write " : "read ") << int{r.command};
}
constexpr Request W(std::uint8_t command) {
  return {kKindWrite, command};
}
constexpr Request R(std::uint8_t command) {
  return {kKindRead, command};
}

// One unit in row 0 of the list, selected, and the setting form's values for it.
struct Harness {
  // Builds a unit whose old settings differ from the form's in name, address, mask, band and
  // channels, so that an update that was left out shows up. With infoRefused the record is marked
  // infoUnsupported and the row shows Unknown and Old. The sequence is constructed before this
  // body runs, but it keeps only a reference to values, so the body and later the tests may still
  // fill them in until Run is called.
  explicit Harness(bool newFirmware = false, bool infoRefused = false) : comm(endpoint) {
    comm.SetPcSide(kPc, "", "");
    test::AddressTarget(comm, kUnit, 0);
    DeviceNode record;
    std::strcpy(record.name, "OLD NAME");
    std::copy(kUnit.begin(), kUnit.end(), record.unitMac);
    // inet_addr yields network byte order, which is how the record keeps both address and mask,
    // while the form's newIp and newMask are in host order.
    record.ipAddress = inet_addr("192.168.0.20");
    record.subnetMask = inet_addr("255.255.0.0");
    record.bandCode = 105;
    record.remoteCh = 0x07;
    record.customCh = 0;
    std::memcpy(record.version, newFirmware ? "1.23" : "1.22", kVersionSize);
    record.infoUnsupported = infoRefused ? 1 : 0;
    comm.Devices().Append(record);
    // Set on the node in the list, not on the local record. With a single unit in the list, head
    // is that node.
    comm.Devices().head->newFirmware = newFirmware;

    PadDeviceRows(list, 0);
    list.InsertRow(0);
    // In column order. The loop below indexes this array up to kDeviceColumnCount, so a new column
    // needs a new entry here or the loop reads past the end.
    const std::wstring cells[] = {L"",
                                  L"OLD NAME",
                                  L"02:00:00:01:02:03",
                                  L"192.168.0.20",
                                  L"255.255.0.0",
                                  infoRefused ? L"Unknown" : L"Japan",
                                  infoRefused ? L"Unknown" : L"WM",
                                  infoRefused ? L"Unknown" : L"CH14,CH19,CH24",
                                  infoRefused ? L"Old" : (newFirmware ? L"1.23" : L"1.22")};
    for (int column = 0; column < kDeviceColumnCount; ++column) {
      list.SetCellText(0, column, cells[column]);
    }
    PadDeviceRows(list, 1);
    list.Select(0);

    // Padded with blanks to 16 characters. The older firmware test expects all 16 bytes in the
    // name request and the same padding in the record and the row afterwards.
    values.newName = L"NEW NAME        ";
    values.newIp = kNewIp;
    values.ipOctetText = {L"192", L"168", L"0", L"050"};
    values.newMask = 0xFFFFFF00;
    values.maskOctetText = {L"255", L"255", L"255", L"000"};
    values.bandCode = 101;
    values.remoteCh = 0x85;  // CH14, CH24 and the Custom mark
    values.customCh = 1;
    values.location = infoRefused ? 0 : 1;
    values.targetTx = 0x01;
    values.selectedItem = 0;
  }

  // From now on the unit answers each request `us` after it, with the next queued reply, and
  // the link waits for it on the deadline of the same timeline.
  void AnswerAfter(long long us) {
    endpoint.answerAfterUs = us;
    comm.UseDeadlineTimer(deadline);
  }

  // An acknowledgement has two parts: the accepted kind and the kReplyOk data byte. Tests spoil
  // one or the other through Reply, with kind 0x00 for a refusal or with data 0x00 under the
  // accepted kind.
  void Ack(std::uint8_t command) { Reply(command, {kReplyOk}); }
  void Reply(std::uint8_t command, const Bytes& data, std::uint8_t kind = kKindAccepted) {
    endpoint.QueueReply(kUnit, kPc, kind, command, data);
  }
  // Takes one place in the queue like a reply does, so the read that reaches it fails and the
  // entry after it serves the next read.
  void Timeout() { endpoint.QueueResult(kResultTimeout); }
  void IpReply(std::uint32_t hostOrder) {
    // Copying the network-order value puts the highest octet first: 0xC0A80032 becomes C0 A8 00
    // 32, that is 192.168.0.50.
    const std::uint32_t net = htonl(hostOrder);
    Bytes data(4);
    std::memcpy(data.data(), &net, 4);
    Reply(kCommandIpAddress, data);
  }
  void AckMaskAndName() {
    Ack(kCommandSubnetMask);
    Ack(kCommandName);
  }
  void AckIpAndReadBack() {
    Ack(kCommandIpAddress);
    IpReply(kNewIp);
  }

  // Start only arms the first step; the steps themselves run from the clock's loop. beforeTick is
  // called ahead of OnTimer with the same id, so a change it makes to the endpoint already applies
  // to the request which that step sends.
  void Run(const std::function<void(int id)>& beforeTick = {}) {
    sequence.Start();
    clock.Run([&](int id) {
      if (beforeTick) {
        beforeTick(id);
      }
      sequence.OnTimer(id);
    });
  }

  // Lists requests in sending order. A send that the endpoint was told to fail is not among them,
  // as the mask case with an empty expected list shows.
  std::vector<Request> Requests() const {
    std::vector<Request> requests;
    for (const auto& sent : endpoint.sends) {
      requests.push_back({sent.bytes[kOffsetKind], sent.bytes[kOffsetCommand]});
    }
    return requests;
  }
  // Cuts off the header and the trailing checksum, leaving the command's data. The index counts
  // sent requests from 0, and at() throws if there were fewer.
  Bytes SentData(std::size_t index) const {
    const Bytes& bytes = endpoint.sends.at(index).bytes;
    return Bytes(bytes.begin() + kOffsetData, bytes.end() - kChecksumSize);
  }
  std::vector<Arming> ArmingsOf(int id) const {
    std::vector<Arming> found;
    for (const Arming& a : clock.armings) {
      if (a.id == id) {
        found.push_back(a);
      }
    }
    return found;
  }
  std::vector<std::wstring> Row() const {
    const auto& cells = list.Rows().at(0).cells;
    return {cells.begin(), cells.end()};
  }
  const DeviceNode& Record() const { return *comm.Devices().head; }

  void ExpectSucceeded() const {
    // Guards the messages[0] accesses below. Inside a helper a failed ASSERT leaves only the
    // helper, so the calling test carries on.
    ASSERT_EQ(progress.messages.size(), 1u);
    EXPECT_EQ(progress.messages[0].text, kSettingDoneMessage);
    EXPECT_EQ(progress.messages[0].kind, kMsgInformation);
    // An arming holds the time it was made, the step and the delay. This ties the closing step to
    // the moment the message was shown and proves that nothing was armed later.
    EXPECT_EQ(clock.armings.back(), (Arming{progress.messages[0].at, kStepDone, 50}));
    EXPECT_EQ(progress.endResult, kEndOk);
    EXPECT_EQ(progress.positions.back(), 100);
  }
  // A failure shows its message, ends 1 ms later and leaves the record and row as they were.
  void ExpectFailedWith(const wchar_t* message) const {
    ASSERT_EQ(progress.messages.size(), 1u);
    EXPECT_EQ(progress.messages[0].text, message);
    EXPECT_EQ(progress.messages[0].kind, kMsgFailure);
    EXPECT_EQ(clock.armings.back(), (Arming{progress.messages[0].at, kStepFailed, 1}));
    EXPECT_EQ(progress.endResult, kEndOk);
    // By the time a later step fails, the unit may already have accepted the new mask and name.
    // The record and row are still expected to hold the constructor's values, since they change
    // only when the whole sequence succeeds.
    EXPECT_STREQ(Record().name, "OLD NAME");
    EXPECT_EQ(Record().ipAddress, inet_addr("192.168.0.20"));
    EXPECT_EQ(Record().bandCode, 105);
    EXPECT_EQ(list.CellText(0, kColumnName), L"OLD NAME");
    EXPECT_EQ(list.CellText(0, kColumnIp), L"192.168.0.20");
    EXPECT_EQ(list.CellText(0, kColumnMask), L"255.255.0.0");
  }

  // Members are constructed in this order and each depends on earlier ones: the endpoint, deadline
  // and clock share the timeline, comm takes the endpoint, progress takes the clock's address, and
  // sequence holds references to nearly all of them. Moving one ahead of what it uses would hand
  // out an object that is not yet constructed.
  test::SimulatedTimeline timeline;
  ScriptedEndpoint endpoint{timeline};
  test::FakeDeadline deadline{timeline};
  UnitLink comm;
  FakeClock clock{timeline};
  RecordingProgressView progress{&clock};
  MemoryDeviceListView list;
  SettingValues values;
  SettingSequence sequence{comm, clock, progress, list, values};
};

// The full path for older firmware: the band command carries band code and channels, and is
// written and read back. The Custom flag is then written first and read afterwards, whereas newer
// firmware is asked for it before any write.
TEST(SettingSequence, OlderFirmwareWritesVerifiesAndUpdatesRecordAndRow) {
  Harness h;
  h.AckMaskAndName();
  h.Ack(kCommandRemoteBand);
  h.Reply(kCommandRemoteBand, {101, 0x85});
  h.Ack(kCommandCustomCh);
  h.Reply(kCommandCustomCh, {1});
  h.AckIpAndReadBack();
  h.Run();

  EXPECT_EQ(h.Requests(),
            (std::vector<Request>{W(kCommandSubnetMask), W(kCommandName), W(kCommandRemoteBand),
                                  R(kCommandRemoteBand), W(kCommandCustomCh), R(kCommandCustomCh),
                                  W(kCommandIpAddress), R(kCommandIpAddress)}));
  EXPECT_EQ(h.SentData(0), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(h.SentData(1), (Bytes{'N', 'E', 'W', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' '}));
  EXPECT_EQ(h.SentData(2), (Bytes{101, 0x85}));
  EXPECT_EQ(h.SentData(4), (Bytes{1}));
  EXPECT_EQ(h.SentData(6), (Bytes{192, 168, 0, 50}));
  // The destination is every unit and only the MAC in the packet picks out the receiver, so this
  // must hold for each request, including the read-back after the address change.
  for (const auto& sent : h.endpoint.sends) {
    EXPECT_EQ(sent.destinationMode, kDestinationEveryUnit);
    EXPECT_TRUE(std::equal(kUnit.begin(), kUnit.end(), sent.bytes.begin() + kOffsetReceiverMac));
  }

  std::vector<std::pair<int, int>> steps;
  for (const Arming& a : h.clock.armings) {
    steps.emplace_back(a.id, a.milliseconds);
  }
  // Fifteen steps at 10 ms and two at 1000 ms add up to 2150 ms of armed delay before the address
  // is first read back. Of that, the two long ones are the settling time.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{kStepMaskWrite, 10},
                                                     {kStepMaskAck, 10},
                                                     {kStepNameWrite, 10},
                                                     {kStepNameAck, 10},
                                                     {kStepBandWrite, 10},
                                                     {kStepBandAck, 10},
                                                     {kStepBandRead, 10},
                                                     {kStepBandVerify, 10},
                                                     {kStepCustomWrite, 10},
                                                     {kStepCustomAck, 10},
                                                     {kStepCustomRead, 10},
                                                     {kStepCustomVerify, 10},
                                                     {kStepIpWrite, 10},
                                                     {kStepIpAck, 10},
                                                     {kStepIpSettle1, 10},
                                                     {kStepIpSettle2, 1000},
                                                     {kStepIpReadBack, 1000},
                                                     {kStepDone, 50}}));
  // The first three positions belong to the address phase: a sequence that fails at the address
  // acknowledgement shows no position at all.
  EXPECT_EQ(h.progress.positions, (std::vector<int>{15, 30, 50, 100}));
  h.ExpectSucceeded();

  const DeviceNode& record = h.Record();
  EXPECT_EQ(record.ipAddress, inet_addr("192.168.0.50"));
  // Compared as bytes in memory, so the check for network order holds whatever the byte order of
  // the host.
  const std::uint8_t maskBytes[] = {0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(std::memcmp(&record.subnetMask, maskBytes, 4), 0);
  EXPECT_STREQ(record.name, "NEW NAME        ");
  EXPECT_EQ(record.bandCode, 101);
  EXPECT_EQ(record.remoteCh, 0x85);
  EXPECT_EQ(record.customCh, 1);
  EXPECT_EQ(h.Row(), (std::vector<std::wstring>{L"", L"NEW NAME        ", L"02:00:00:01:02:03",
                                                L"192.168.0.50", L"255.255.255.0", L"Japan", L"WL",
                                                L"CH14,CH24", L"1.22"}));
}

// With a unit that answers each request some time after it, every step that reads a reply
// holds the sequence until the answer is in: no step is armed while the wait is pending, and
// the next one is armed when the answer arrives. An acknowledgement that comes after its wait
// has ended is drained before the write is sent again, not taken for the next reply.
TEST(SettingSequence, OnOneTimelineEachReplyWaitHoldsTheStepsUntilTheAnswer) {
  // 120 ms, longer than the 10 ms between a write and its acknowledgement step, so that step
  // really has to wait.
  constexpr long long kAnswerUs = 120000;
  const struct {
    const char* name;
    long long firstBandAckUs;
    std::vector<Request> requests;
    int discarded;
  } cases[] = {
      {"every answer in time",
       kAnswerUs,
       {W(kCommandSubnetMask), W(kCommandName), W(kCommandRemoteBand), R(kCommandRemoteBand),
        W(kCommandCustomCh), R(kCommandCustomCh), W(kCommandIpAddress), R(kCommandIpAddress)},
       0},
      {"the first band acknowledgement late",
       kReplyWaitUs + 100000,
       {W(kCommandSubnetMask), W(kCommandName), W(kCommandRemoteBand), W(kCommandRemoteBand),
        R(kCommandRemoteBand), W(kCommandCustomCh), R(kCommandCustomCh), W(kCommandIpAddress),
        R(kCommandIpAddress)},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.AnswerAfter(kAnswerUs);
    h.AckMaskAndName();
    h.Ack(kCommandRemoteBand);
    if (c.discarded != 0) {
      h.Ack(kCommandRemoteBand);  // the answer to the write sent again
    }
    h.Reply(kCommandRemoteBand, {101, 0x85});
    h.Ack(kCommandCustomCh);
    h.Reply(kCommandCustomCh, {1});
    h.AckIpAndReadBack();
    int bandWrites = 0;
    h.Run([&](int id) {
      if (id == kStepBandWrite) {
        // Set only at band writes. The second write restores the normal delay; otherwise the later
        // answers would miss their waits too.
        h.endpoint.answerAfterUs = bandWrites++ == 0 ? c.firstBandAckUs : kAnswerUs;
      }
    });

    h.ExpectSucceeded();
    EXPECT_EQ(h.Requests(), c.requests);
    EXPECT_EQ(h.endpoint.discarded, c.discarded);
    // Nothing left over means that each queued reply was either read by a step or drained.
    EXPECT_EQ(h.endpoint.Pending(), 0u);
    // A step that reads a reply arms nothing while it waits: the step after it is armed the
    // moment the answer arrives (the read-back sends its request in the same step), or at the
    // deadline for the late one.
    const std::set<int> waiting = {kStepMaskAck,    kStepNameAck,   kStepBandAck,
                                   kStepBandVerify, kStepCustomAck, kStepCustomVerify,
                                   kStepIpAck,      kStepIpReadBack};
    int bandAcks = 0;
    for (const auto& tick : h.clock.ticks) {
      if (waiting.count(tick.id) == 0) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << "step " << tick.id << " at " << tick.at << " ms");
      // Only the first band acknowledgement step of the late case runs into its deadline; the one
      // after the repeated write is answered in time. The counter is reached only for that step
      // id.
      const bool late = tick.id == kStepBandAck && bandAcks++ == 0 && c.discarded != 0;
      // The read-back sends in its own tick. The other waiting steps read the answer to a request
      // sent one step, 10 ms, earlier: sent at t, the step runs at t + 10 and ends its wait at t +
      // 120.
      const long long sent = tick.id == kStepIpReadBack ? tick.at : tick.at - kStepMs;
      // The deadline counts from the step that waits, not from the send, hence tick.at in the late
      // case.
      const long long ended = late ? tick.at + kReplyWaitUs / 1000 : sent + kAnswerUs / 1000;
      // The arming that caused this tick was made earlier and is skipped, so the first one found
      // is what the step armed itself. If a step armed something before its answer was in, its
      // time would be too early for the check below.
      const auto next = std::find_if(h.clock.armings.begin(), h.clock.armings.end(),
                                     [&](const Arming& a) { return a.at >= tick.at; });
      ASSERT_NE(next, h.clock.armings.end());
      EXPECT_EQ(next->at, ended);
    }
  }
}

// Newer firmware takes location, Target TX and channels in one command, and the Custom flag is
// read before anything is written to it. With the form asking for 0, a first read of 0 needs no
// write, while a first read of 1 leads to one write and a second read.
TEST(SettingSequence, NewerFirmwareWritesTheCustomFlagOnlyWhenItDiffers) {
  struct Case {
    const char* name;
    Bytes customReads;
    std::vector<Request> customRequests;
  };
  const Case cases[] = {
      {"already equal", {0}, {R(kCommandCustomCh)}},
      {"differs once", {1, 0}, {R(kCommandCustomCh), W(kCommandCustomCh), R(kCommandCustomCh)}},
  };
  for (const Case& c : cases) {
    Harness h(/*newFirmware=*/true);
    h.values.location = 3;
    h.values.targetTx = 0x05;
    h.values.remoteCh = 0x03;
    h.values.customCh = 0;
    h.AckMaskAndName();
    h.Ack(kCommandRemoteTarget);
    h.Reply(kCommandRemoteTarget, {3, 0x05, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (std::size_t i = 0; i < c.customReads.size(); ++i) {
      // An acknowledgement goes ahead of each read but the first, because only a mismatch causes a
      // write in between.
      if (i > 0) {
        h.Ack(kCommandCustomCh);
      }
      h.Reply(kCommandCustomCh, {c.customReads[i]});
    }
    h.AckIpAndReadBack();
    h.Run();

    std::vector<Request> expected = {W(kCommandSubnetMask), W(kCommandName),
                                     W(kCommandRemoteTarget), R(kCommandRemoteTarget)};
    expected.insert(expected.end(), c.customRequests.begin(), c.customRequests.end());
    expected.insert(expected.end(), {W(kCommandIpAddress), R(kCommandIpAddress)});
    EXPECT_EQ(h.Requests(), expected) << c.name;
    // The three form values are followed by five 0xFF bytes, eight data bytes in all.
    EXPECT_EQ(h.SentData(2), (Bytes{3, 0x05, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})) << c.name;
    h.ExpectSucceeded();
    EXPECT_EQ(h.Record().customCh, 0) << c.name;
    EXPECT_EQ(h.list.CellText(0, kColumnLocation), L"Europe") << c.name;
    EXPECT_EQ(h.list.CellText(0, kColumnTargetTx), L"CE3338,CE5157") << c.name;
    EXPECT_EQ(h.list.CellText(0, kColumnRemoteCh), L"CH14,CH19") << c.name;
  }
}

// The form asks for 1 and the unit acknowledges each write yet reports 0. The order is read,
// write, read, write, read, write, read, then failure: three writes and four reads. Without the
// limit such a unit would keep the sequence going endlessly, as no single request fails.
TEST(SettingSequence, AUnitThatKeepsReportingAnotherCustomFlagFailsAfterThreeRewrites) {
  Harness h(/*newFirmware=*/true);
  h.values.location = 1;
  h.values.remoteCh = 0x85;
  h.AckMaskAndName();
  h.Ack(kCommandRemoteTarget);
  // The last five bytes are zeros here and 0xFF in the test above, and the sequence goes on to the
  // Custom flag in both cases, so only the first three decide the verification.
  h.Reply(kCommandRemoteTarget, {1, 0x01, 0x85, 0, 0, 0, 0, 0});
  // Ten pairs are more than the limit uses up, so an extra rewrite would be answered and counted
  // rather than hidden by an empty queue.
  for (int i = 0; i < 10; ++i) {
    h.Reply(kCommandCustomCh, {0});
    h.Ack(kCommandCustomCh);
  }
  h.Run();

  const auto requests = h.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), W(kCommandCustomCh)), kMaxCustomRewrites);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), R(kCommandCustomCh)),
            kMaxCustomRewrites + 1);
  // A read as the last request also shows that the address was never written.
  EXPECT_EQ(requests.back(), R(kCommandCustomCh));
  h.ExpectFailedWith(kRemoteFailedMessage);
  EXPECT_EQ(h.Record().customCh, 0);
}

// A failed send and a missing acknowledgement count towards the same limit. One failed send and
// two timeouts make three failures and the next write succeeds; a third timeout makes the fourth
// failure and ends the sequence.
TEST(SettingSequence, RemoteWriteFailuresShareOneCounterAndTheFourthEndsTheSequence) {
  for (const int failures : {3, 4}) {
    Harness h;
    h.AckMaskAndName();
    // The first write cannot be sent; the following acknowledgements time out.
    for (int i = 1; i < failures; ++i) {
      h.Timeout();
    }
    h.Ack(kCommandRemoteBand);
    h.Reply(kCommandRemoteBand, {101, 0x85});
    h.Ack(kCommandCustomCh);
    h.Reply(kCommandCustomCh, {1});
    h.AckIpAndReadBack();
    int bandWrites = 0;
    // Assigned at every tick, so the failure is switched off again as soon as the next step runs.
    h.Run([&](int id) { h.endpoint.failSends = id == kStepBandWrite && bandWrites++ == 0; });

    std::vector<int> delays;
    for (const Arming& a : h.ArmingsOf(kStepBandWrite)) {
      delays.push_back(a.milliseconds);
    }
    if (failures == 3) {
      // The first 10 is the normal arming after the name, the second follows the failed send, and
      // each 500 follows a timeout. The four-failure case has the same list, since its last
      // failure arms no further write.
      EXPECT_EQ(delays, (std::vector<int>{10, 10, 500, 500}));
      EXPECT_EQ(h.sequence.remoteWriteTries, 3);
      h.ExpectSucceeded();
    } else {
      EXPECT_EQ(delays, (std::vector<int>{10, 10, 500, 500}));
      EXPECT_EQ(h.Requests().back(), W(kCommandRemoteBand));
      h.ExpectFailedWith(kRemoteFailedMessage);
    }
  }
}

// A refusal differs from a timeout: the flag is neither written again nor read back, and the
// sequence still completes.
TEST(SettingSequence, ARefusedCustomFlagWriteGoesOnWithTheIpAddress) {
  Harness h;
  h.AckMaskAndName();
  h.Ack(kCommandRemoteBand);
  h.Reply(kCommandRemoteBand, {101, 0x85});
  h.Reply(kCommandCustomCh, {0x01}, /*kind=*/0x00);
  h.AckIpAndReadBack();
  h.Run();

  EXPECT_EQ(h.Requests(),
            (std::vector<Request>{W(kCommandSubnetMask), W(kCommandName), W(kCommandRemoteBand),
                                  R(kCommandRemoteBand), W(kCommandCustomCh), W(kCommandIpAddress),
                                  R(kCommandIpAddress)}));
  h.ExpectSucceeded();
  EXPECT_EQ(h.Record().customCh, 0);  // the old flag stays
}

// An answer with the old address counts as a failed try just like a timeout. One old address and
// three timeouts use up four tries, so the outcome rests on the fifth.
TEST(SettingSequence, TheIpAddressIsReadBackUpToFiveTimesOneSecondApart) {
  for (const bool answersAtFifth : {true, false}) {
    Harness h;
    h.AckMaskAndName();
    h.Ack(kCommandRemoteBand);
    h.Reply(kCommandRemoteBand, {101, 0x85});
    h.Ack(kCommandCustomCh);
    h.Reply(kCommandCustomCh, {1});
    h.Ack(kCommandIpAddress);
    h.IpReply(0xC0A80014);  // still the old address
    for (int i = 0; i < 3; ++i) {
      h.Timeout();
    }
    if (answersAtFifth) {
      h.IpReply(kNewIp);
    }
    h.Run();

    std::vector<long long> readBacks;
    for (const auto& tick : h.clock.ticks) {
      if (tick.id == kStepIpReadBack) {
        readBacks.push_back(tick.at);
      }
    }
    ASSERT_GE(readBacks.size(), 5u);
    for (std::size_t i = 1; i < readBacks.size(); ++i) {
      // Exact, because a queued timeout takes up no simulated time here: AnswerAfter was not
      // called.
      EXPECT_EQ(readBacks[i] - readBacks[i - 1], 1000);
    }
    if (answersAtFifth) {
      // Each of the four failed tries adds 20 to the 50 reached before, which runs past 100 up to
      // 130. Success then sets 100.
      EXPECT_EQ(h.progress.positions, (std::vector<int>{15, 30, 50, 70, 90, 110, 130, 100}));
      h.ExpectSucceeded();
      EXPECT_EQ(h.list.CellText(0, kColumnIp), L"192.168.0.50");
    } else {
      EXPECT_EQ(h.progress.positions, (std::vector<int>{15, 30, 50, 70, 90, 110, 130}));
      h.ExpectFailedWith(kIpFailedMessage);
      // The failure appears one second after the fifth try, not at the try itself.
      EXPECT_EQ(h.progress.messages[0].at, readBacks[4] + 1000);
    }
  }
}

// The form still holds band 101 and channels 0x85, but they are neither sent nor stored: the
// record keeps 105 and 0x07, and the cells from location to version keep their text.
TEST(SettingSequence, AUnitThatRefusedItsDeviceInfoGetsOnlyMaskNameAndIp) {
  Harness h(/*newFirmware=*/false, /*infoRefused=*/true);
  h.AckMaskAndName();
  h.AckIpAndReadBack();
  h.Run();

  EXPECT_EQ(h.Requests(), (std::vector<Request>{W(kCommandSubnetMask), W(kCommandName),
                                                W(kCommandIpAddress), R(kCommandIpAddress)}));
  h.ExpectSucceeded();
  EXPECT_EQ(h.Row(), (std::vector<std::wstring>{L"", L"NEW NAME        ", L"02:00:00:01:02:03",
                                                L"192.168.0.50", L"255.255.255.0", L"Unknown",
                                                L"Unknown", L"Unknown", L"Old"}));
  EXPECT_EQ(h.Record().bandCode, 105);
  EXPECT_EQ(h.Record().remoteCh, 0x07);
}

// Unlike the Remote steps, a single failure here ends the sequence with the message of its own
// group. The request lists prove it, as no write appears twice.
TEST(SettingSequence, MaskNameAndIpStepsAreTriedOnce) {
  struct Case {
    const char* name;
    int failSendOf;  // step whose send fails, or 0
    std::function<void(Harness&)> script;
    std::vector<Request> requests;
    const wchar_t* message;
  };
  const Case cases[] = {
      {"mask not sent", kStepMaskWrite, [](Harness&) {}, {}, kMaskFailedMessage},
      {"mask not acknowledged",
       0,
       [](Harness& h) { h.Timeout(); },
       {W(kCommandSubnetMask)},
       kMaskFailedMessage},
      {"name refused",
       0,
       [](Harness& h) {
         h.Ack(kCommandSubnetMask);
         h.Reply(kCommandName, {0xFF}, 0x00);
       },
       {W(kCommandSubnetMask), W(kCommandName)},
       kNameFailedMessage},
      {"ip not acknowledged",
       0,
       [](Harness& h) {
         h.AckMaskAndName();
         h.Ack(kCommandRemoteBand);
         h.Reply(kCommandRemoteBand, {101, 0x85});
         h.Ack(kCommandCustomCh);
         h.Reply(kCommandCustomCh, {1});
         h.Reply(kCommandIpAddress, {0x00});
       },
       {W(kCommandSubnetMask), W(kCommandName), W(kCommandRemoteBand), R(kCommandRemoteBand),
        W(kCommandCustomCh), R(kCommandCustomCh), W(kCommandIpAddress)},
       kIpFailedMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    c.script(h);
    // Step ids start at 1000, so a failSendOf of 0 matches no tick and every send goes through.
    h.Run([&](int id) { h.endpoint.failSends = id == c.failSendOf; });
    EXPECT_EQ(h.Requests(), c.requests);
    h.ExpectFailedWith(c.message);
    EXPECT_TRUE(h.progress.positions.empty());
  }
}

// Each location has its own table of names indexed by bit, so the same flags read differently from
// row to row: 0x05 is WL,WH in Japan and CE3338,CE5157 in Europe. The limit to one band on older
// firmware applies to the Japan row but not to North America, where 0x0F lists three names. A
// location text without a table gives an empty cell.
TEST(SettingSequence, TargetTxTextFollowsTheLocationTextAndFirmware) {
  struct Case {
    const wchar_t* location;
    std::uint8_t targetTx;
    bool newFirmware;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"Japan", 0x05, true, L"WL,WH"},
      {L"Japan", 0x04, false, L"WH"},
      {L"Japan", 0x05, false, L""},  // older firmware holds one band: a set reads as nothing
      {L"North America", 0x0F, false, L"U1424,U3040,U4250"},
      {L"Europe", 0x0A, true, L"CE4248,CE6267"},
      {L"China", 0x03, true, L"CN2935,WM"},
      {L"Undefined", 0x01, true, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetTxTextAfterSetting(c.location, c.targetTx, c.newFirmware), c.text)
        << c.location << " " << int{c.targetTx};
  }
}

}  // namespace
}  // namespace kzd
