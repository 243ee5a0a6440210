#include "plan_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "address_text.h"
#include "ansi_text.h"
#include "echo_probe.h"
#include "set_options.h"
#include "setting_form.h"
#include "terminal_text.h"
#include "unit_report_text.h"
#include "unit_row_view.h"
#include "value_names.h"

namespace kzd {

namespace {

// The form's messages, kept for the row's refusal.
class KeptFormMessages final : public FormMessages {
 public:
  void ShowMessage(const std::wstring& text, int) override { texts.push_back(text); }
  void ShowTargetTxWarning() override { texts.emplace_back(kTargetTxWarningText); }

  std::vector<std::wstring> texts;
};

std::string RightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SameLetters(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The location a Location cell names, by the list's text or the name --location takes.
std::optional<int> LocationOf(const std::string& cell) {
  for (int location = kLocationJapan; location <= kLocationChina; ++location) {
    if (SameLetters(cell, Utf8FromWide(LocationName(location))) ||
        SameLetters(cell, kLocationOptionNames[location - 1])) {
      return location;
    }
  }
  return std::nullopt;
}

// One row on its way through the checks.
struct RowCheck {
  const PlanRow* row = nullptr;
  const DeviceNode* unit = nullptr;
  std::vector<std::string> refusals;
  SettingValues values;
  // The commit found a listed unit holding the new address; whether it keeps it is known
  // once every row is through the form.
  bool heldByListedUnit = false;
  bool probe = false;  // the new address is to be probed
};

// True when `unit` moves to the address `holder` has now and `holder` moves away from it.
bool TakesOver(const DeviceNode* unit, const SettingValues& values, const DeviceNode* holder,
               const SettingValues& holderValues) {
  return holder != unit && holder->ipAddress == htonl(values.newIp) &&
         htonl(holderValues.newIp) != holder->ipAddress;
}

class PlanChecker {
 public:
  PlanChecker(const Plan& plan, UnitLink& comm, DeviceListView& list)
      : plan_(plan), comm_(comm), list_(list) {}

  // Every check but the probe of the new addresses.
  void CheckRows() {
    for (const PlanRow& row : plan_.rows) {
      rows_.push_back(ThroughTheForm(row));
    }
    CheckAddresses(rows_);
    RefuseAddressRings(rows_);
  }

  // Every new address no listed unit holds, to be asked of the network at once.
  std::vector<std::uint32_t> AddressesToProbe() {
    std::vector<std::uint32_t> addresses;
    for (RowCheck& row : rows_) {
      if (row.refusals.empty() && row.probe) {
        probed_.push_back(&row);
        addresses.push_back(htonl(row.values.newIp));
      }
    }
    return addresses;
  }

  void TakeProbeResults(const std::vector<int>& results) {
    for (std::size_t i = 0; i < probed_.size(); ++i) {
      const int result = i < results.size() ? results[i] : kProbeInUse;
      if (result == kProbeImpossible) {
        probed_[i]->refusals.push_back(MessageOnOneLine(kAddressNotCheckedMessage));
      } else if (result != kProbeFree) {
        probed_[i]->refusals.push_back(MessageOnOneLine(kAddressInUseMessage));
      }
    }
  }

  PlanCheck Result() const {
    PlanCheck check;
    for (const RowCheck& row : rows_) {
      const std::string where = std::string(plan_.rowName) + " " + std::to_string(row.row->row) +
                                ", " + MacText(row.row->mac) + ": ";
      for (const std::string& refusal : row.refusals) {
        check.refusals.push_back(where + refusal);
        check.refusedRows.push_back({row.row->row, MacText(row.row->mac), refusal});
      }
      if (row.refusals.empty()) {
        check.units.push_back(
            {row.unit, row.values, UnitChanges(list_, *row.unit, row.values), {}});
      }
    }
    for (PlannedUnit& planned : check.units) {
      for (std::size_t other = 0; other < check.units.size(); ++other) {
        if (TakesOver(planned.unit, planned.values, check.units[other].unit,
                      check.units[other].values)) {
          planned.after.push_back(other);
        }
      }
    }
    return check;
  }

 private:
  // The text the list shows in a column, as search --csv wrote it.
  std::string Shown(const DeviceNode& unit, int column) const {
    return TerminalText(list_.CellText(unit.number, column));
  }

  // The cells that differ from what the list shows, as set's options. A cell that still
  // reads as exported keeps the unit's value: names are taken in capitals, so retyping an
  // exported "Stage Left" would change it.
  std::optional<SetOptions> OptionsOf(const PlanRow& row, const DeviceNode& unit,
                                      std::vector<std::string>& refusals) const {
    SetOptions options;
    const auto differs = [&](PlanField field, int column) -> const std::optional<std::string>& {
      static const std::optional<std::string> kKeep;
      const std::optional<std::string>& cell = row.cells[field];
      const bool same =
          cell && (field == kPlanName ? RightTrimmed(*cell) == RightTrimmed(Shown(unit, column))
                                      : SameLetters(*cell, Shown(unit, column)));
      return same ? kKeep : cell;
    };
    options.name = differs(kPlanName, kColumnName);
    options.ip = differs(kPlanIp, kColumnIp);
    options.mask = differs(kPlanMask, kColumnMask);
    if (const std::optional<std::string>& location = differs(kPlanLocation, kColumnLocation)) {
      options.location = LocationOf(*location);
      if (!options.location) {
        refusals.push_back("Location: \"" + *location +
                           "\" is not one of Japan, North America, Europe, China.");
        return std::nullopt;
      }
    }
    // A new location clears the bands and channels: the cells then count as they stand.
    options.targetTx =
        options.location ? row.cells[kPlanTargetTx] : differs(kPlanTargetTx, kColumnTargetTx);
    options.remoteCh =
        options.location ? row.cells[kPlanRemoteCh] : differs(kPlanRemoteCh, kColumnRemoteCh);
    return options;
  }

  RowCheck ThroughTheForm(const PlanRow& row) {
    RowCheck check;
    check.row = &row;
    check.unit = comm_.Devices().FindByMac(row.mac);
    if (check.unit == nullptr) {
      // A named text: g++ 12 at -O3 takes a literal pushed here for an out-of-bounds copy.
      static const std::string kNotFound = "no unit with this MAC answered the search";
      check.refusals.push_back(kNotFound);
      return check;
    }
    const std::optional<SetOptions> options = OptionsOf(row, *check.unit, check.refusals);
    if (!options) {
      return check;
    }
    UnitRowView unitRow(list_, check.unit->number);
    KeptFormMessages messages;
    SettingForm form(unitRow, comm_, messages);
    if (!form.Load() || !ApplySetOptions(form, *options, messages)) {
      for (const std::wstring& text : messages.texts) {
        check.refusals.push_back(MessageOnOneLine(text));
      }
      return check;
    }
    // The probe is made later for every row at once: here it only notes the address.
    CommitResult commit;
    form.Commit(
        [&check](std::uint32_t, std::function<void(int)> answer) {
          check.probe = true;
          answer(kProbeFree);
        },
        [&commit](const CommitResult& result) { commit = result; });
    switch (commit.outcome) {
      case CommitOutcome::kStayOpen:
      case CommitOutcome::kAddressNotChecked:
      case CommitOutcome::kCancelled:      // never: nothing cancels here
      case CommitOutcome::kCommitPending:  // never: one commit a form
        for (const std::wstring& text : messages.texts) {
          check.refusals.push_back(MessageOnOneLine(text));
        }
        return check;
      case CommitOutcome::kAddressInUse:
        check.heldByListedUnit = true;
        break;
      case CommitOutcome::kRunSetting:
        break;
    }
    check.values = form.PendingValues();
    return check;
  }

  // Two rows with one new address, and an address a listed unit holds and keeps.
  void CheckAddresses(std::vector<RowCheck>& rows) const {
    std::map<std::uint32_t, const RowCheck*> planned;   // new address -> the unit moving there
    std::map<const DeviceNode*, std::uint32_t> moving;  // unit -> its new address
    for (const RowCheck& row : rows) {
      if (row.refusals.empty()) {
        moving[row.unit] = htonl(row.values.newIp);
      }
    }
    for (RowCheck& row : rows) {
      if (!row.refusals.empty()) {
        continue;
      }
      const std::uint32_t address = htonl(row.values.newIp);
      const auto [other, added] = planned.emplace(address, &row);
      if (!added) {
        row.refusals.push_back("the address " + DottedText(address) + " is planned for " +
                               UnitText(list_, *other->second->unit) + " too");
        continue;
      }
      if (!row.heldByListedUnit) {
        continue;
      }
      for (const DeviceNode* node = comm_.Devices().head; node != nullptr; node = node->next) {
        const auto move = moving.find(node);
        const bool keeps = move == moving.end() || move->second == node->ipAddress;
        if (node != row.unit && node->ipAddress == address && keeps) {
          row.refusals.push_back(MessageOnOneLine(kAddressInUseMessage) + " (" +
                                 UnitText(list_, *node) + " keeps it)");
          break;
        }
      }
    }
  }

  // A unit can take over an address only after its holder has left it, so addresses that go
  // round (two units swapping theirs, or a longer ring) could never be set: each unit of a
  // ring is refused.
  void RefuseAddressRings(std::vector<RowCheck>& rows) const {
    std::vector<RowCheck*> passed;
    for (RowCheck& row : rows) {
      if (row.refusals.empty()) {
        passed.push_back(&row);
      }
    }
    // Depth-first along "takes over the address of": 0 unseen, 1 on the path, 2 done.
    std::vector<int> state(passed.size(), 0);
    std::vector<bool> inRing(passed.size(), false);
    std::vector<std::size_t> path;
    const auto visit = [&](const auto& self, std::size_t at) -> void {
      state[at] = 1;
      path.push_back(at);
      for (std::size_t next = 0; next < passed.size(); ++next) {
        if (!TakesOver(passed[at]->unit, passed[at]->values, passed[next]->unit,
                       passed[next]->values)) {
          continue;
        }
        if (state[next] == 1) {
          for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
            inRing[*it] = true;
          }
        } else if (state[next] == 0) {
          self(self, next);
        }
      }
      path.pop_back();
      state[at] = 2;
    };
    for (std::size_t i = 0; i < passed.size(); ++i) {
      if (state[i] == 0) {
        visit(visit, i);
      }
    }
    for (std::size_t i = 0; i < passed.size(); ++i) {
      if (inRing[i]) {
        const std::uint32_t address = htonl(passed[i]->values.newIp);
        passed[i]->refusals.push_back(
            "the address " + DottedText(address) +
            " is held by a unit that moves to this unit's address in turn (a swap or ring of "
            "addresses); move one of them to a free address first");
      }
    }
  }

  const Plan& plan_;
  UnitLink& comm_;
  DeviceListView& list_;
  std::vector<RowCheck> rows_;
  std::vector<RowCheck*> probed_;
};

}  // namespace

PlanJobs JobsOf(const PlanCheck& check) {
  PlanJobs planJobs;
  planJobs.jobOf.assign(check.units.size(), 0);
  for (std::size_t i = 0; i < check.units.size(); ++i) {
    const PlannedUnit& planned = check.units[i];
    if (!planned.changes.empty()) {
      planJobs.jobOf[i] = planJobs.jobs.size();
      planJobs.jobs.push_back({planned.unit, planned.values, {}});
    }
  }
  // Units that leave an address another one takes over are set first; every unit in the
  // plan that takes part moves, so it has a job.
  for (std::size_t i = 0; i < check.units.size(); ++i) {
    for (const std::size_t before : check.units[i].after) {
      if (!check.units[i].changes.empty()) {
        planJobs.jobs[planJobs.jobOf[i]].after.push_back(planJobs.jobOf[before]);
      }
    }
  }
  return planJobs;
}

void CheckPlan(const Plan& plan, UnitLink& comm, DeadlineTimer& probeTimer, DeviceListView& list,
               std::function<void(PlanCheck check)> done) {
  CheckPlan(
      plan, comm,
      [&probeTimer](const std::vector<std::uint32_t>& addresses,
                    std::function<void(std::vector<int>)> results) {
        ProbeAddresses(addresses, probeTimer, std::move(results));
      },
      list, std::move(done));
}

void CheckPlan(const Plan& plan, UnitLink& comm, const AddressesProbe& probe, DeviceListView& list,
               std::function<void(PlanCheck check)> done) {
  auto checker = std::make_shared<PlanChecker>(plan, comm, list);
  checker->CheckRows();
  const std::vector<std::uint32_t> addresses = checker->AddressesToProbe();
  if (addresses.empty()) {
    done(checker->Result());
    return;
  }
  probe(addresses, [checker, done = std::move(done)](const std::vector<int>& results) {
    checker->TakeProbeResults(results);
    done(checker->Result());
  });
}

}  // namespace kzd
