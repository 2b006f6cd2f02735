#include "cli/fleet_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet::cli {
namespace {

TEST(FleetSetup, TheCommandLineGoesBeforeThePlanAndThePasswordMayComeFromTheEnvironment) {
  Plan plan;
  plan.path = "/plans/spring.toml";
  plan.fleet = {"redis://10.0.0.5:6380/2", "", "10.0.0.7"};
  CommandLine line;

  FleetChoice fromPlan = ChooseFleet(line, plan, "secret");
  ASSERT_TRUE(fromPlan.error.empty()) << fromPlan.error;
  ASSERT_TRUE(fromPlan.address);
  EXPECT_EQ(fromPlan.address->password, "secret");
  EXPECT_EQ(fromPlan.name, "spring") << "named after the plan file without a name of its own";
  EXPECT_EQ(fromPlan.sourceAddress, "10.0.0.7");
  EXPECT_EQ(fromPlan.where, "10.0.0.5:6380/2") << "no password in messages";

  line.fleet = "redis://:inurl@[::1]:7000";
  line.sourceAddress = "127.0.0.3";
  plan.fleet.name = "spring-2027";
  const FleetChoice fromLine = ChooseFleet(line, plan, "secret");
  ASSERT_TRUE(fromLine.address);
  EXPECT_EQ(fromLine.address->password, "inurl");
  EXPECT_EQ(fromLine.name, "spring-2027");
  EXPECT_EQ(fromLine.sourceAddress, "127.0.0.3");
  EXPECT_EQ(fromLine.where, "[::1]:7000/0");

  line.fleet = "rediss://r";
  EXPECT_NE(ChooseFleet(line, plan, nullptr).error.find("tunnel"), std::string::npos);
  line.fleet.clear();
  plan.fleet = {};
  const FleetChoice none = ChooseFleet(line, plan, nullptr);
  EXPECT_FALSE(none.address);
  EXPECT_FALSE(none.error.empty()) << "--source-address without a fleet is a mistake";
  line.sourceAddress.clear();
  EXPECT_TRUE(ChooseFleet(line, plan, nullptr).error.empty());
}

TEST(FleetSetup, PassengersGoThroughTheFleetUnchanged) {
  const std::vector<PassengerRecord> passengers = {
      {"\xd5\xc5\xce\xb0", "M", "1", "adult", "1", "id card", "11010519850312001", "13812345678"},
      {"", "", "3", "", "1", "", "31010419900725002", ""},
  };
  const auto back = PassengersFromText(PassengersText(passengers));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  for (std::size_t i = 0; i < passengers.size(); ++i) {
    EXPECT_EQ((*back)[i].passenger_name, passengers[i].passenger_name);
    EXPECT_EQ((*back)[i].passenger_type, passengers[i].passenger_type);
    EXPECT_EQ((*back)[i].passenger_id_no, passengers[i].passenger_id_no);
    EXPECT_EQ((*back)[i].mobile_no, passengers[i].mobile_no);
  }
  EXPECT_TRUE(PassengersFromText("")->empty());
  for (const std::string& bad : std::vector<std::string>{"no separators",
                                                         std::string("a\x1f"
                                                                     "b\x1e"),
                                                         std::string(9, '\x1f') + "\x1e"}) {
    EXPECT_FALSE(PassengersFromText(bad)) << bad;
  }
}

TEST(FleetSetup, TheStatusNamesMembersHoldersAndEachWishOfThePlan) {
  Plan plan;
  plan.accounts = {{0, "demo", SignInMethod::kCaptcha, {PlanWish{}, PlanWish{}}}, {0, "idle", {}, {PlanWish{}}}};
  fleet::FleetStatus status;
  status.members = {{"host-1", "127.0.0.2", 10'000, "f00d"}};
  status.accounts = {{"demo", "host-1", fleet::AccountInDoubt{"demo/2", "host-2", {"G1313", "2027-01-20", "O"}, "", 0}},
                     {"idle", "", std::nullopt}};
  status.wishes = {
      {"demo/1", 3, fleet::WishOutcome{fleet::WishOutcomeKind::kBooked, "E123", "host-1", 9'000}, "host-1"},
      {"demo/2", 1, std::nullopt, "host-1"}};
  const std::string text = FleetStatusText(status, plan, 12'500);
  for (const char* line :
       {"  host-1  127.0.0.2  last heartbeat 2.5 s ago\n", "  demo  held by host-1\n", "  idle  held by nobody\n",
        "  demo/1  3 attempts by all members, booked by host-1, order E123\n",
        "  demo/2  1 attempt by all members, being ordered by host-1\n", "  idle/1  0 attempts by all members, open\n",
        "    an order's outcome is unknown (train G1313, 2027-01-20, seat class O; wish demo/2, recorded by host-2): "
        "no member orders for the account\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }

  // Whatever Redis holds is shown with its controls visible: a member id or
  // wish written by anyone who reaches Redis cannot drive the terminal.
  status.members.push_back({"evil\x1b]0;title\x07", "10.0.0.9\r\n  demo  held by nobody", 10'000, ""});
  status.wishes.push_back(
      {"demo/\x1b[2J", 0, fleet::WishOutcome{fleet::WishOutcomeKind::kBooked, "E\x1b[1m", "m\x08", 0}, ""});
  const std::string shown = FleetStatusText(status, plan, 12'500);
  for (const char control : {'\x1b', '\x07', '\x08', '\r'}) {
    EXPECT_EQ(shown.find(control), std::string::npos) << static_cast<int>(control) << " in\n" << shown;
  }
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), std::count(text.begin(), text.end(), '\n') + 2)
      << "one line for each thing shown";
}

// The fleet's Redis holds sign-ins: without a password it must stay on this
// machine unless the person says otherwise; no message shows a URL's secret.
TEST(FleetSetup, ARedisWithoutAPasswordElsewhereIsRefusedAndNoMessageShowsASecret) {
  struct Case {
    const char* url;
    const char* environmentPassword;
    bool insecure;
    bool refused;
  };
  const Case cases[] = {
      {"redis://10.0.0.5:6379/0", nullptr, false, true},  {"redis://redis.example:6379/0", nullptr, false, true},
      {"redis://10.0.0.5:6379/0", nullptr, true, false},  {"redis://10.0.0.5:6379/0", "secret", false, false},
      {"redis://:inurl@10.0.0.5", nullptr, false, false}, {"redis://127.0.0.1:6390/0", nullptr, false, false},
      {"redis://127.8.9.10", nullptr, false, false},      {"redis://localhost", nullptr, false, false},
      {"redis://[::1]:7000", nullptr, false, false},
  };
  Plan plan;
  plan.path = "/plans/spring.toml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CommandLine line;
    line.fleet = c.url;
    line.fleetInsecure = c.insecure;
    const FleetChoice choice = ChooseFleet(line, plan, c.environmentPassword);
    EXPECT_EQ(!choice.error.empty(), c.refused) << choice.error;
    EXPECT_EQ(choice.address.has_value(), !c.refused);
  }
  for (const char* url : {"redis://:pa/ss@10.0.0.5:6379/0", "redis://alice:p%zzword@10.0.0.5", "redis://:p@ss@h:x"}) {
    SCOPED_TRACE(url);
    CommandLine line;
    line.fleet = url;
    const FleetChoice choice = ChooseFleet(line, plan, nullptr);
    ASSERT_FALSE(choice.error.empty());
    for (const char* secret : {"pa/ss", "p%zzword", "alice", "p@ss"}) {
      EXPECT_EQ(choice.error.find(secret), std::string::npos) << choice.error;
    }
  }
}

// Members act on each other's sightings, so a member whose plan wants
// something else is refused, in one line naming the member.
TEST(FleetSetup, AMemberThatRunsAnotherPlanIsRefused) {
  Plan plan;
  PlanWish wish;
  wish.dates = {"2027-01-20"};
  wish.trains = {"G1"};
  wish.seats = {{"", "O"}};
  plan.accounts = {{0, "demo", SignInMethod::kCaptcha, {wish}}};
  const std::string ours = FleetPlanFingerprint(plan);
  EXPECT_EQ(ours.size(), 64u);
  Plan reread = plan;
  reread.path = "/elsewhere/plan.toml";  // where the plan lies is not what it wants
  EXPECT_EQ(FleetPlanFingerprint(reread), ours);
  for (auto change :
       {+[](PlanWish& w) { w.trains = {"G3"}; },
        +[](PlanWish& w) {
          w.seats = {{"", "M"}};
        },
        +[](PlanWish& w) { w.dates.push_back("2027-01-21"); }, +[](PlanWish& w) { w.departText = "08:00-12:00"; }}) {
    Plan other = plan;
    change(other.accounts[0].wishes[0]);
    EXPECT_NE(FleetPlanFingerprint(other), ours);
  }

  fleet::FleetStatus status;
  status.members = {{"host-1", "127.0.0.2", 10'000, ours}, {"host-2", "127.0.0.3", 10'000, ""}};
  EXPECT_EQ(OtherPlanRefusal(status, "spring", ours), "");
  status.members.push_back({"host-\x1b[2J3", "127.0.0.4", 10'000, std::string(64, 'a')});
  const std::string refusal = OtherPlanRefusal(status, "spring", ours);
  EXPECT_NE(refusal.find("another plan"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find('\x1b'), std::string::npos) << "the member's id is shown with its controls visible";
  EXPECT_EQ(refusal.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace quillet::cli
