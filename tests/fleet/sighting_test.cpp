// The holder acts only on sightings of what its wish wants, from a living
// member of the same fleet that runs the same plan.
#include <gtest/gtest.h>

#include <chrono>

#include "fleet/fleet_member.h"
#include "fleet/fleet_work_share.h"
#include "fleet_fixture.h"

namespace quillet::fleet {
namespace {

using namespace std::chrono_literals;
using test::FleetTest;

TEST_F(FleetTest, TheHolderIsHandedOnlySightingsOfWhatItsWishWantsFromItsOwnFleetAndPlan) {
  const auto store = [&](const std::string& plan) {
    return std::make_shared<FleetStore>(test::AddressOf(redis_), "spring", RedisTimeouts{}, test::QuickTimings(), plan);
  };
  auto holderStore = store("P1");
  auto samePlan = store("P1");
  auto otherPlan = store("P2");
  ASSERT_EQ(samePlan->Beat("m2", "127.0.0.2"), RedisFailure::kNone);
  ASSERT_EQ(otherPlan->Beat("m3", "127.0.0.3"), RedisFailure::kNone);

  OrderWish wish;
  wish.choice = OrderWish::Choice::kParty;
  wish.dates = {"2027-01-20"};
  wish.from = {"", "VNP"};
  wish.to = {"", "AOH"};
  wish.trains = {"G1", "G3"};
  wish.seatTypes = {"O", "M"};
  FleetMemberSettings settings;
  settings.member = "m1";
  settings.account = "alice";
  settings.shareCount = 1;
  FleetWorkShare share(holderStore, settings, {wish});
  share.SetHeld(true);

  Sighting good;
  good.account = "alice";
  good.wish = DefaultWishName("alice", 0);
  good.date = "2027-01-20";
  good.fromStation = "VNP";
  good.toStation = "AOH";
  good.train = "G3";
  good.seatClass = "M";
  good.member = "m2";
  good.secretStr = "secret";

  struct Case {
    const char* what;
    void (*spoil)(Sighting&);
  };
  const Case foreign[] = {
      {"a train the wish does not name", [](Sighting& s) { s.train = "G7"; }},
      {"a class the wish does not want", [](Sighting& s) { s.seatClass = "9"; }},
      {"another date", [](Sighting& s) { s.date = "2027-01-21"; }},
      {"another station pair", [](Sighting& s) { s.toStation = "SHH"; }},
      {"another account", [](Sighting& s) { s.account = "bob"; }},
      {"a member that never beat", [](Sighting& s) { s.member = "m9"; }},
      {"a member that runs another plan", [](Sighting& s) { s.member = "m3"; }},
      {"the holder itself", [](Sighting& s) { s.member = "m1"; }},
  };
  for (const Case& c : foreign) {
    SCOPED_TRACE(c.what);
    Sighting spoilt = good;
    c.spoil(spoilt);
    share.Feed(spoilt);
    EXPECT_FALSE(share.NextSeenElsewhere(0, 0ms, {}).has_value());
  }
  share.Feed(good);
  const std::optional<SeenSeat> seen = share.NextSeenElsewhere(0, 0ms, {});
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->train.stationTrainCode, "G3");
  EXPECT_EQ(seen->seatCode, "M");
  // A wish that names no train takes any.
  wish.trains.clear();
  FleetWorkShare anyTrain(holderStore, settings, {wish});
  anyTrain.SetHeld(true);
  Sighting other = good;
  other.train = "D9";
  anyTrain.Feed(other);
  EXPECT_TRUE(anyTrain.NextSeenElsewhere(0, 0ms, {}).has_value());
}

}  // namespace
}  // namespace quillet::fleet
