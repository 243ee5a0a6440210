#include "search_sequence.h"

#include "address_text.h"
#include "ansi_text.h"
#include "unit_texts.h"

namespace kzd {

namespace {

// A drain stops after this many datagrams in one poll, so a flood of traffic cannot hold the
// sequence (and the GUI thread) in one tick. A full /24 segment answers with at most 254.
constexpr int kMaxDatagramsPerPoll = 1024;

}  // namespace

CSearchSequence::CSearchSequence(CKZDComm& comm, CStepTimer& timer, CProgressView& progress,
                                 CDeviceListView& list, SearchReading reading)
    : comm_(comm), timer_(timer), progress_(progress), list_(list), reading_(reading) {}

void CSearchSequence::Start() {
  timer_.Arm(TIMER_SEND_SEARCH, kSearchStartMs);
}

void CSearchSequence::OnTimer(int id) {
  switch (id) {
    case TIMER_SEND_SEARCH:
      SendSearchStep();
      break;
    case TIMER_READ_SEARCH:
      ReadSearchStep();
      break;
    case TIMER_SEND_INFO:
      SendInfoStep();
      break;
    case TIMER_READ_INFO:
      ReadInfoStep();
      break;
    case TIMER_PASS_END:
      PassEndStep();
      break;
    case TIMER_FINISH:
      progress_.End(kEndCancel);
      break;
    default:
      break;
  }
}

void CSearchSequence::SendSearchStep() {
  if (passCount >= kSearchPasses) {
    progress_.SetProgress(100);
    timer_.Arm(TIMER_FINISH, kSearchFinishMs);
    return;
  }
  if (comm_.SendSearch()) {
    ++searchTicks;
    timer_.Arm(TIMER_READ_SEARCH, kSearchStepMs);
  } else {
    // A socket that keeps refusing still ends the pass after eleven attempts.
    if (searchTicks < kSearchTickLimit) {
      ++searchTicks;
    } else {
      searchTicks = 0;
      ++passCount;
    }
    timer_.Arm(TIMER_SEND_SEARCH, kSearchStepMs);
  }
  progress_.SetProgress(passCount * 20);
}

void CSearchSequence::ReadSearchStep() {
  PollSearchReplies();
  const std::uint16_t ticks = searchTicks++;
  if (ticks < kSearchTickLimit) {
    timer_.Arm(TIMER_READ_SEARCH, kSearchStepMs);
  } else {
    infoTicks = 0;
    timer_.Arm(TIMER_SEND_INFO, kInfoStartMs);
  }
}

void CSearchSequence::SendInfoStep() {
  if (comm_.SendDeviceInfo()) {
    ++infoTicks;
    timer_.Arm(TIMER_READ_INFO, kSearchStepMs);
  } else if (infoTicks < kInfoTickLimit) {
    ++infoTicks;
    timer_.Arm(TIMER_SEND_INFO, kSearchStepMs);
  } else {
    // A pass whose device-information sends all fail counts as done, as one whose search
    // sends all fail does: a socket that fails only these sends still ends the search.
    ++passCount;
    searchTicks = 0;
    timer_.Arm(TIMER_PASS_END, kSearchStepMs);
  }
}

void CSearchSequence::ReadInfoStep() {
  PollInfoReplies();
  const std::uint16_t ticks = infoTicks++;
  if (ticks < kInfoTickLimit) {
    timer_.Arm(TIMER_READ_INFO, kSearchStepMs);
  } else {
    ++passCount;
    searchTicks = 0;
    timer_.Arm(TIMER_PASS_END, kSearchStepMs);
  }
}

void CSearchSequence::PassEndStep() {
  if (cancelRequested) {
    progress_.End(kEndCancel);
  } else {
    timer_.Arm(TIMER_SEND_SEARCH, kSearchStepMs);
  }
}

bool CSearchSequence::PollTookDatagram() const {
  return comm_.lastWaitResult != kResultTimeout && comm_.lastWaitResult != kResultSocketError;
}

void CSearchSequence::PollSearchReplies() {
  for (int read = 0; read < kMaxDatagramsPerPoll; ++read) {
    if (comm_.ReadSearchReply()) {
      if (const DeviceNode* node = comm_.deviceList.Tail()) {
        ShowNewUnit(*node);
      }
    }
    if (reading_ == SearchReading::kOneDatagram || !PollTookDatagram()) {
      return;
    }
  }
}

void CSearchSequence::PollInfoReplies() {
  for (int read = 0; read < kMaxDatagramsPerPoll; ++read) {
    if (const DeviceNode* node = comm_.ReadDeviceInfoReply()) {
      ShowDeviceInfo(*node);
    }
    if (reading_ == SearchReading::kOneDatagram || !PollTookDatagram()) {
      return;
    }
  }
}

void CSearchSequence::ShowNewUnit(const DeviceNode& node) {
  const int row = node.number;
  list_.InsertRow(row);
  list_.SetRowColours(row, kRowTextColour, RowBackground(row));
  list_.SetCellText(row, kColumnName, WideFromAnsi(node.name, sizeof node.name));
  list_.SetCellText(row, kColumnMac, WideFromAscii(MacText(node.unitMac)));
  list_.SetCellText(row, kColumnIp, WideFromAscii(DottedText(node.ipAddress)));
  list_.SetCellText(row, kColumnMask, WideFromAscii(DottedText(node.subnetMask)));
  PadDeviceRows(list_, comm_.deviceList.count);
}

void CSearchSequence::ShowDeviceInfo(const DeviceNode& node) {
  const auto cells = DeviceInfoCells(node);
  for (int i = 0; i < 4; ++i) {
    list_.SetCellText(node.number, kColumnLocation + i, cells[static_cast<std::size_t>(i)]);
  }
}

}  // namespace kzd
