// The plan check on units listed as a search leaves them, without a network: addresses that go
// round (a swap, a ring) are refused before anything is written, each unit of the ring with
// why; a unit outside the ring is not. And the jobs a checked plan makes wait for the right
// units when units that change nothing drop out of the job list.
#include "plan_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "listed_unit.h"

namespace kzd {
namespace {

constexpr const char* kHeader =
    "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,Version\n";
constexpr const char* kMacs[] = {"00:00:5E:00:53:01", "00:00:5E:00:53:02", "00:00:5E:00:53:03",
                                 "00:00:5E:00:53:04"};
constexpr const wchar_t* kAddresses[] = {L"10.201.0.11", L"10.201.0.12", L"10.201.0.13",
                                         L"10.201.0.14"};

// Never fires: a plan that has addresses to probe never gets its check here.
class NoProbe final : public DeadlineTimer {
 public:
  void Arm(long, int, std::function<void()>, std::function<void()>) override {}
  void Cancel() override {}
};

class PlanCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    comm_.SetPcSide(std::array<std::uint8_t, kMacSize>{0x02, 0, 0, 0, 0, 0x01}, "10.201.0.1",
                    "10.201.0.255");
    for (std::uint8_t unit = 0; unit < 4; ++unit) {
      test::ListedUnit listed;
      listed.name = L"HALL";
      listed.ip = kAddresses[unit];
      listed.targetTx = 0x01;
      listed.remoteCh = 0x01;
      listed.remoteChCell = L"CH14";
      const std::array<std::uint8_t, kMacSize> mac = {
          0x00, 0x00, 0x5E, 0x00, 0x53, static_cast<std::uint8_t>(unit + 1)};
      test::AppendListed(listed, mac, 0x0AC9000Bu + unit, comm_, list_);
    }
  }

  std::optional<PlanCheck> Check(const std::string& rows) {
    plan_ = ReadPlan(std::string(kHeader) + rows);
    EXPECT_TRUE(plan_.refusals.empty());
    std::optional<PlanCheck> checked;
    CheckPlan(plan_, comm_, probe_, list_, [&checked](PlanCheck done) { checked = done; });
    return checked;
  }

  UnitLink comm_;
  MemoryDeviceListView list_;
  NoProbe probe_;
  Plan plan_;
};

std::string Row(int unit, const std::string& newIp, const std::string& name = "") {
  return name + "," + kMacs[unit] + "," + newIp + ",,,,,\n";
}

std::string RingRefusal(int line, int unit, const std::string& address) {
  return "line " + std::to_string(line) + ", " + kMacs[unit] + ": the address " + address +
         " is held by a unit that moves to this unit's address in turn (a swap or ring of "
         "addresses); move one of them to a free address first";
}

TEST_F(PlanCheckTest, AddressesThatGoRoundAreRefusedUnitByUnit) {
  struct Case {
    const char* title;
    std::string rows;
    std::vector<std::string> refusals;
  };
  const Case cases[] = {
      {"a swap",
       Row(0, "10.201.0.12") + Row(1, "10.201.0.11"),
       {RingRefusal(2, 0, "10.201.0.12"), RingRefusal(3, 1, "10.201.0.11")}},
      {"a ring of three",
       Row(0, "10.201.0.12") + Row(1, "10.201.0.13") + Row(2, "10.201.0.11"),
       {RingRefusal(2, 0, "10.201.0.12"), RingRefusal(3, 1, "10.201.0.13"),
        RingRefusal(4, 2, "10.201.0.11")}},
      {"a swap beside a unit that only takes a new name",
       Row(3, "", "STAGE") + Row(1, "10.201.0.13") + Row(2, "10.201.0.12"),
       {RingRefusal(3, 1, "10.201.0.13"), RingRefusal(4, 2, "10.201.0.12")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::optional<PlanCheck> check = Check(c.rows);
    ASSERT_TRUE(check.has_value()) << "the check waits for a probe";
    EXPECT_EQ(check->refusals, c.refusals);
    EXPECT_EQ(check->refusedRows.size(), c.refusals.size());
  }
}

// Without the ring, the unit taking an address waits for its holder, which keeps a name
// change only: JobsOf leaves the unchanged unit out and still points at the holder's job.
TEST_F(PlanCheckTest, JobsWaitForTheJobOfTheUnitWhoseAddressTheyTake) {
  const DeviceNode* units[4] = {};
  for (std::uint16_t i = 0; i < 4; ++i) {
    units[i] = comm_.Devices().NodeByNumber(i);
  }
  PlanCheck check;
  check.units.push_back({units[0], {}, {}, {}});  // unchanged: no job
  check.units.push_back({units[1], {}, {{"IP Address", "10.201.0.12", "10.201.0.14"}}, {3}});
  check.units.push_back({units[2], {}, {}, {}});  // unchanged: no job
  check.units.push_back({units[3], {}, {{"IP Address", "10.201.0.14", "10.201.0.60"}}, {}});
  const PlanJobs planJobs = JobsOf(check);
  ASSERT_EQ(planJobs.jobs.size(), 2u);
  EXPECT_EQ(planJobs.jobs[0].unit, units[1]);
  EXPECT_EQ(planJobs.jobs[1].unit, units[3]);
  EXPECT_EQ(planJobs.jobs[0].after, std::vector<std::size_t>{1});
  EXPECT_TRUE(planJobs.jobs[1].after.empty());
  EXPECT_EQ(planJobs.jobOf[1], 0u);
  EXPECT_EQ(planJobs.jobOf[3], 1u);
}

}  // namespace
}  // namespace kzd
