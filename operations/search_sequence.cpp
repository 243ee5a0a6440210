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

SearchSequence::SearchSequence(UnitLink& comm, StepTimer& timer, ProgressView& progress,
                               DeviceListView& list, SearchReading reading, SearchPace pace)
    : comm_(comm),
      timer_(timer),
      progress_(progress),
      list_(list),
      reading_(reading),
      pace_(pace) {}

void SearchSequence::Start() {
  timer_.Arm(kSearchSendSearch, kSearchStartMs);
}

void SearchSequence::OnTimer(int id) {
  switch (id) {
    case kSearchSendSearch:
      SendSearchStep();
      break;
    case kSearchReadSearch:
      ReadSearchStep();
      break;
    case kSearchSendInfo:
      SendInfoStep();
      break;
    case kSearchReadInfo:
      ReadInfoStep();
      break;
    case kSearchPassEnd:
      PassEndStep();
      break;
    case kSearchFinish:
      progress_.End(kEndCancel);
      break;
    default:
      break;
  }
}

void SearchSequence::SendSearchStep() {
  if (passCount >= kSearchPasses) {
    progress_.SetProgress(100);
    timer_.Arm(kSearchFinish, kSearchFinishMs);
    return;
  }
  if (searchTicks == 0) {
    listedAtPassStart_ = comm_.Devices().count;
  }
  if (comm_.SendSearch()) {
    ++searchTicks;
    timer_.Arm(kSearchReadSearch, kSearchStepMs);
  } else {
    // A socket that keeps refusing still ends the pass after eleven attempts.
    if (searchTicks < kSearchTickLimit) {
      ++searchTicks;
    } else {
      searchTicks = 0;
      ++passCount;
    }
    timer_.Arm(kSearchSendSearch, kSearchStepMs);
  }
  progress_.SetProgress(passCount * 20);
}

void SearchSequence::ReadSearchStep() {
  PollSearchReplies();
  const std::uint16_t ticks = searchTicks++;
  if (ticks < kSearchTickLimit) {
    timer_.Arm(kSearchReadSearch, kSearchStepMs);
  } else {
    infoTicks = 0;
    timer_.Arm(kSearchSendInfo, kInfoStartMs);
  }
}

void SearchSequence::SendInfoStep() {
  lastInfoTick_ = infoTicks;
  if (pace_ == SearchPace::kQuick && passCount > 0) {
    // Later passes ask only the units still missing their device information.
    if (EveryUnitInformed()) {
      EndInfoPolls();
      return;
    }
    bool sent = false;
    for (const DeviceNode* node = comm_.Devices().head; node != nullptr; node = node->next) {
      if (node->number >= informed_.size() || !informed_[node->number]) {
        // Only the first send drains: answers to the ones before may already be waiting.
        sent = comm_.SendDeviceInfoTo(*node, /*again=*/sent) || sent;
      }
    }
    ++infoTicks;
    timer_.Arm(sent || infoTicks > kInfoTickLimit ? kSearchReadInfo : kSearchSendInfo,
               kSearchStepMs);
    return;
  }
  if (comm_.SendDeviceInfo()) {
    ++infoTicks;
    timer_.Arm(kSearchReadInfo, kSearchStepMs);
  } else if (infoTicks < kInfoTickLimit) {
    ++infoTicks;
    timer_.Arm(kSearchSendInfo, kSearchStepMs);
  } else {
    // A pass whose device-information sends all fail counts as done, as one whose search
    // sends all fail does: a socket that fails only these sends still ends the search.
    ++passCount;
    searchTicks = 0;
    timer_.Arm(kSearchPassEnd, kSearchStepMs);
  }
}

void SearchSequence::ReadInfoStep() {
  PollInfoReplies();
  const std::uint16_t ticks = infoTicks++;
  const bool quickEnd = pace_ == SearchPace::kQuick &&
                        (EveryUnitInformed() || ticks - lastInfoTick_ >= kQuickQuietTicks);
  if (ticks < kInfoTickLimit && !quickEnd) {
    timer_.Arm(kSearchReadInfo, kSearchStepMs);
  } else {
    EndInfoPolls();
  }
}

void SearchSequence::EndInfoPolls() {
  ++passCount;
  searchTicks = 0;
  timer_.Arm(kSearchPassEnd, kSearchStepMs);
}

bool SearchSequence::EveryUnitInformed() const {
  for (const DeviceNode* node = comm_.Devices().head; node != nullptr; node = node->next) {
    if (node->number >= informed_.size() || !informed_[node->number]) {
      return false;
    }
  }
  return true;
}

void SearchSequence::PassEndStep() {
  const bool settled = pace_ == SearchPace::kQuick && passCount >= kQuickMinPasses &&
                       comm_.Devices().count == listedAtPassStart_ && EveryUnitInformed();
  if (cancelRequested) {
    progress_.End(kEndCancel);
  } else if (settled) {
    // Nothing is left to wait for: the pause that shows a full bar is left out too.
    progress_.SetProgress(100);
    timer_.Arm(kSearchFinish, kSearchStepMs);
  } else {
    timer_.Arm(kSearchSendSearch, kSearchStepMs);
  }
}

bool SearchSequence::PollTookDatagram() const {
  return comm_.LastWaitResult() != kResultTimeout && comm_.LastWaitResult() != kResultSocketError;
}

void SearchSequence::PollSearchReplies() {
  for (int read = 0; read < kMaxDatagramsPerPoll; ++read) {
    if (comm_.ReadSearchReply()) {
      if (const DeviceNode* node = comm_.Devices().Tail()) {
        ShowNewUnit(*node);
      }
    }
    if (reading_ == SearchReading::kOneDatagram || !PollTookDatagram()) {
      return;
    }
  }
}

void SearchSequence::PollInfoReplies() {
  for (int read = 0; read < kMaxDatagramsPerPoll; ++read) {
    if (const DeviceNode* node = comm_.ReadDeviceInfoReply()) {
      ShowDeviceInfo(*node);
      if (node->number >= informed_.size()) {
        informed_.resize(node->number + 1u, false);
      }
      informed_[node->number] = true;
      lastInfoTick_ = infoTicks;
    }
    if (reading_ == SearchReading::kOneDatagram || !PollTookDatagram()) {
      return;
    }
  }
}

void SearchSequence::ShowNewUnit(const DeviceNode& node) {
  const int row = node.number;
  list_.InsertRow(row);
  list_.SetRowColours(row, kRowTextColour, RowBackground(row));
  list_.SetCellText(row, kColumnName, WideFromAnsi(node.name, sizeof node.name));
  list_.SetCellText(row, kColumnMac, WideFromAscii(MacText(node.unitMac)));
  list_.SetCellText(row, kColumnIp, WideFromAscii(DottedText(node.ipAddress)));
  list_.SetCellText(row, kColumnMask, WideFromAscii(DottedText(node.subnetMask)));
  // The adapter the unit answered on, where it does not take room in the list.
  if (node.pcAdapterName[0] != '\0') {
    list_.SetRowToolTip(row,
                        WideFromAscii(std::string(node.pcAdapterName) + ", " + node.pcAddress));
  }
  PadDeviceRows(list_, comm_.Devices().count);
}

void SearchSequence::ShowDeviceInfo(const DeviceNode& node) {
  const auto cells = DeviceInfoCells(node);
  for (int i = 0; i < 4; ++i) {
    list_.SetCellText(node.number, kColumnLocation + i, cells[static_cast<std::size_t>(i)]);
  }
}

}  // namespace kzd
