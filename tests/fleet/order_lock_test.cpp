// A wish is ordered once for the whole fleet.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "fleet/fleet_member.h"
#include "fleet/fleet_work_share.h"
#include "fleet_fixture.h"

namespace quillet::fleet {
namespace {

using test::FleetTest;

// Member `id` of alice's fleet, alone in its share of the work.
FleetMemberSettings AliceMember(const std::string& id) {
  FleetMemberSettings settings;
  settings.member = id;
  settings.account = "alice";
  settings.shareCount = 1;
  return settings;
}

OrderWish WishOn(const std::string& date) {
  OrderWish wish;
  wish.dates = {date};
  return wish;
}

TEST_F(FleetTest, TheOrderLockIsTakenOnceAmongContendersAndItsHolderRecordsTheOutcome) {
  constexpr int kMembers = 6;
  std::vector<std::unique_ptr<FleetStore>> stores;
  for (int i = 0; i < kMembers; ++i) stores.push_back(Store());
  std::barrier start(kMembers);
  std::atomic<int> taken{0};
  std::atomic<int> ordered{0};
  std::vector<std::thread> members;
  for (int i = 0; i < kMembers; ++i) {
    members.emplace_back([&, i] {
      FleetStore& store = *stores[i];
      const std::string me = "m" + std::to_string(i);
      start.arrive_and_wait();
      // What a holder does on a sighting: skip a wish that is done, take
      // the lock, order, record, and only then tell.
      if (store.ReadOutcome("alice/home").outcome) return;
      const OrderLockResult lock = store.TakeOrderLock("alice/home", me);
      ASSERT_EQ(lock.failure, RedisFailure::kNone);
      if (!lock.taken) return;
      ++taken;
      ASSERT_EQ(store.NoteAttempt("alice/home"), RedisFailure::kNone);
      ++ordered;
      const RecordOutcomeResult outcome =
          store.RecordOutcome("alice/home", WishOutcomeKind::kBooked, "E" + std::to_string(i), me);
      EXPECT_TRUE(outcome.recorded);
    });
  }
  for (std::thread& member : members) member.join();
  EXPECT_EQ(taken.load(), 1);
  EXPECT_EQ(ordered.load(), 1);
  const StatusResult status = stores[0]->ReadStatus();
  ASSERT_EQ(status.status.wishes.size(), 1u);
  EXPECT_EQ(status.status.wishes[0].attempts, 1);
  ASSERT_TRUE(status.status.wishes[0].outcome.has_value());
  EXPECT_EQ(status.status.wishes[0].outcome->member, status.status.wishes[0].lockHolder);
  EXPECT_TRUE(stores[kMembers - 1]->AllDone({"alice/home"}).done);
}

TEST_F(FleetTest, AReleasedOrderLockLetsTheWishBeTriedAgainByAnyone) {
  auto a = Store();
  auto b = Store();
  ASSERT_TRUE(a->TakeOrderLock("alice/home", "m1").taken);
  EXPECT_TRUE(a->TakeOrderLock("alice/home", "m1").taken) << "its holder takes it again";
  const OrderLockResult refused = b->TakeOrderLock("alice/home", "m2");
  EXPECT_FALSE(refused.taken);
  EXPECT_EQ(refused.holder, "m1");
  ASSERT_EQ(b->ReleaseOrderLock("alice/home", "m2"), RedisFailure::kNone);  // not its own
  EXPECT_FALSE(b->TakeOrderLock("alice/home", "m2").taken);
  ASSERT_EQ(a->ReleaseOrderLock("alice/home", "m1"), RedisFailure::kNone);  // that attempt placed no order
  EXPECT_TRUE(b->TakeOrderLock("alice/home", "m2").taken);
}

// A wish's lock left by a member that is gone: before its confirmation no
// order of it can stand, so the holder takes the lock over; after it, the
// outcome is unknown and the wish becomes a case for a person, recorded
// once. A living holder's lock is never touched.
TEST_F(FleetTest, ALockLeftByAMemberThatIsGoneIsTakenOverOrBecomesACaseForAPerson) {
  struct LeftLock {
    const char* what;
    bool holderAlive, holderConfirmed;
    OrderPermit permit;
    bool lockOurs;
    std::optional<WishOutcomeKind> outcome;
  };
  const LeftLock cases[] = {
      {"gone before confirming", false, false, OrderPermit::kGranted, true, std::nullopt},
      {"gone while confirming", false, true, OrderPermit::kInDoubt, false, WishOutcomeKind::kManualCheck},
      {"alive and confirming", true, true, OrderPermit::kNotNow, false, std::nullopt},
      {"alive before confirming", true, false, OrderPermit::kNotNow, false, std::nullopt},
  };
  int round = 0;
  for (const LeftLock& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = std::shared_ptr<FleetStore>(Store(test::QuickTimings(), "left" + std::to_string(++round)));
    const OrderWish wish = WishOn("2027-01-20");
    FleetMemberSettings settings = AliceMember("m2");
    FleetWorkShare share(store, settings, {wish});
    share.SetHeld(true);
    const std::string name = DefaultWishName("alice", 0);
    ASSERT_TRUE(store->TakeOrderLock(name, "m1").taken);
    if (c.holderConfirmed) {
      ASSERT_EQ(store->TakeLease("alice", "m1").state, LeaseState::kHeld);
      ASSERT_EQ(store->MarkConfirming("alice", name, "m1", ConfirmingOrder{"G1313", "2027-01-20", "O"}).mark,
                ConfirmMark::kMarked);
      ASSERT_EQ(store->ReleaseLease("alice", "m1"), RedisFailure::kNone);
    }
    if (c.holderAlive) {
      ASSERT_EQ(store->Beat("m1", "127.0.0.2"), RedisFailure::kNone);
    }

    EXPECT_EQ(share.BeforeOrder(0), c.permit);
    // The case for a person names the order the vanished member confirmed.
    const std::optional<ConfirmingOrder> inDoubt = share.OrderInDoubt(0);
    ASSERT_EQ(inDoubt.has_value(), c.permit == OrderPermit::kInDoubt);
    if (inDoubt) {
      EXPECT_EQ(inDoubt->train, "G1313");
      EXPECT_EQ(inDoubt->date, "2027-01-20");
      EXPECT_EQ(inDoubt->seatType, "O");
    }
    EXPECT_EQ(store->TakeOrderLock(name, "m2").taken, c.lockOurs);
    const OutcomeResult outcome = store->ReadOutcome(name);
    ASSERT_EQ(outcome.outcome.has_value(), c.outcome.has_value());
    if (c.outcome) {
      EXPECT_EQ(outcome.outcome->kind, *c.outcome);
      EXPECT_EQ(outcome.outcome->member, "m2");
    }
    // The vanished member's order may stand: the whole account is in doubt.
    const InDoubtResult account = store->ReadAccountInDoubt("alice");
    ASSERT_EQ(account.inDoubt.has_value(), c.permit == OrderPermit::kInDoubt);
    if (account.inDoubt) {
      EXPECT_EQ(account.inDoubt->order.train, "G1313");
    }
  }
}

// The confirmation goes only once the fleet knows of it, and only from the
// account's holder as Redis says it now, whatever the member remembers.
TEST_F(FleetTest, AConfirmationGoesOnlyOnceWrittenDownAndOnlyFromTheHolder) {
  auto store = std::shared_ptr<FleetStore>(Store());
  const OrderWish wish = WishOn("2027-01-20");
  FleetMemberSettings settings = AliceMember("m1");
  FleetWorkShare share(store, settings, {wish});
  const std::string name = DefaultWishName("alice", 0);
  ASSERT_EQ(store->TakeLease("alice", "m1").state, LeaseState::kHeld);
  share.SetHeld(true);
  ASSERT_EQ(share.BeforeOrder(0), OrderPermit::kGranted);
  GrabTask task;
  task.stationTrainCode = "D5";
  task.trainDate = "2027-01-20";
  task.seatType = "M";
  EXPECT_TRUE(share.Confirming(0, task));
  const ConfirmingResult mark = store->ReadConfirming(name);
  EXPECT_EQ(mark.holder, "m1");
  EXPECT_EQ(mark.order.train, "D5");
  EXPECT_EQ(mark.order.date, "2027-01-20");
  EXPECT_EQ(mark.order.seatType, "M");
  // The lease went to another member while this one still believes it holds it.
  ASSERT_EQ(store->ReleaseLease("alice", "m1"), RedisFailure::kNone);
  ASSERT_EQ(store->TakeLease("alice", "m2").state, LeaseState::kHeld);
  EXPECT_FALSE(share.Confirming(0, task)) << "the lease is another's in Redis";
  share.SetHeld(false);
  EXPECT_FALSE(share.Confirming(0, task)) << "the lease went: the next holder orders";
  ASSERT_EQ(store->ReleaseOrderLock(name, "m1"), RedisFailure::kNone);
  const ConfirmingResult unmarked = store->ReadConfirming(name);
  EXPECT_EQ(unmarked.holder, "") << "a released lock takes its mark along";
  EXPECT_EQ(unmarked.order.train, "");
}

// The mark is written only with everything that makes the confirmation this
// member's, checked in the same step.
TEST_F(FleetTest, AConfirmingMarkIsWrittenOnlyByTheHolderOfLeaseAndLock) {
  struct Case {
    const char* what;
    const char* leaseHolder;  // nullptr: nobody
    const char* lockHolder;
    bool accountInDoubt;
    bool wishBooked;  // by a waitlist fill, say
    ConfirmMark expected;
  };
  const Case cases[] = {
      {"holder of both", "m1", "m1", false, false, ConfirmMark::kMarked},
      {"lease taken by another", "m2", "m1", false, false, ConfirmMark::kLeaseNotHeld},
      {"lease run out", nullptr, "m1", false, false, ConfirmMark::kLeaseNotHeld},
      {"lock taken by another", "m1", "m2", false, false, ConfirmMark::kLockNotHeld},
      {"account in doubt", "m1", "m1", true, false, ConfirmMark::kAccountInDoubt},
      {"wish booked already", "m1", "m1", false, true, ConfirmMark::kWishEnded},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = Store(test::QuickTimings(), "mark" + std::to_string(++round));
    if (c.leaseHolder) {
      ASSERT_EQ(store->TakeLease("alice", c.leaseHolder).state, LeaseState::kHeld);
    }
    ASSERT_TRUE(store->TakeOrderLock("alice/1", c.lockHolder).taken);
    if (c.accountInDoubt) {
      ASSERT_EQ(store->RecordAccountInDoubt("alice", {"alice/2", "m3", {"K9", "2027-01-21", "1"}, "E7", 0}).failure,
                RedisFailure::kNone);
    }
    if (c.wishBooked) {
      ASSERT_TRUE(RecordOutcomeSoon(*store, "alice/1", WishOutcomeKind::kBooked, "EW1", "m3"));
    }
    const ConfirmMarkResult marked = store->MarkConfirming("alice", "alice/1", "m1", {"D5", "2027-01-20", "M"});
    ASSERT_EQ(marked.failure, RedisFailure::kNone);
    EXPECT_EQ(marked.mark, c.expected);
    const ConfirmingResult mark = store->ReadConfirming("alice/1");
    EXPECT_EQ(mark.holder, c.expected == ConfirmMark::kMarked ? "m1" : "");
  }
}

// A frozen holder comes back after another member took the account and the
// wish over: it must neither confirm nor undo what the new holder wrote.
TEST_F(FleetTest, AHolderThatWasFrozenPastItsLeaseNeitherConfirmsNorTouchesTheNewHoldersMark) {
  auto storeA = std::shared_ptr<FleetStore>(Store());
  auto storeB = std::shared_ptr<FleetStore>(Store());
  const OrderWish wish = WishOn("2027-01-20");
  const FleetMemberSettings a = AliceMember("mA");
  const FleetMemberSettings b = AliceMember("mB");
  FleetWorkShare shareA(storeA, a, {wish});
  FleetWorkShare shareB(storeB, b, {wish});
  const std::string name = DefaultWishName("alice", 0);
  GrabTask task;
  task.stationTrainCode = "G1313";
  task.trainDate = "2027-01-20";
  task.seatType = "O";

  ASSERT_EQ(storeA->TakeLease("alice", "mA").state, LeaseState::kHeld);
  shareA.SetHeld(true);
  ASSERT_EQ(shareA.BeforeOrder(0), OrderPermit::kGranted);
  // A freezes before its mark: its lease runs out, its heartbeat is gone.
  ASSERT_EQ(storeA->ReleaseLease("alice", "mA"), RedisFailure::kNone);
  ASSERT_EQ(storeB->Beat("mB", "127.0.0.3"), RedisFailure::kNone);
  ASSERT_EQ(storeB->TakeLease("alice", "mB").state, LeaseState::kHeld);
  shareB.SetHeld(true);
  ASSERT_EQ(shareB.BeforeOrder(0), OrderPermit::kGranted) << "A's unmarked lock is given up";
  ASSERT_TRUE(shareB.Confirming(0, task));

  // A goes on, still believing it holds the account.
  EXPECT_FALSE(shareA.Confirming(0, task));
  OrderOutcome failed;
  failed.kind = OrderOutcomeKind::kFailed;
  shareA.AfterOrder(0, task, failed);
  EXPECT_EQ(storeB->ReadConfirming(name).holder, "mB") << "B's mark stays";
  EXPECT_EQ(storeB->OrderLockHolder(name).holder, "mB") << "B's lock stays";
}

// One member's order with an unknown outcome holds the account for every
// member: none orders another wish of it, and each ends its wishes naming it.
TEST_F(FleetTest, AnOrderInDoubtEndsTheAccountsWishesOnEveryMember) {
  auto storeA = std::shared_ptr<FleetStore>(Store());
  auto storeB = std::shared_ptr<FleetStore>(Store());
  const OrderWish wish = WishOn("2027-01-20");
  const FleetMemberSettings a = AliceMember("mA");
  const FleetMemberSettings b = AliceMember("mB");
  FleetWorkShare shareA(storeA, a, {wish, wish});
  FleetWorkShare shareB(storeB, b, {wish, wish});
  ASSERT_EQ(storeA->TakeLease("alice", "mA").state, LeaseState::kHeld);
  shareA.SetHeld(true);
  ASSERT_EQ(shareA.BeforeOrder(0), OrderPermit::kGranted);
  GrabTask task;
  task.stationTrainCode = "G1313";
  task.trainDate = "2027-01-20";
  task.seatType = "O";
  ASSERT_TRUE(shareA.Confirming(0, task));
  OrderOutcome unknown;
  unknown.kind = OrderOutcomeKind::kManualCheck;
  shareA.AfterOrder(0, task, unknown);

  const InDoubtResult inDoubt = storeB->ReadAccountInDoubt("alice");
  ASSERT_TRUE(inDoubt.inDoubt.has_value());
  EXPECT_EQ(inDoubt.inDoubt->wish, DefaultWishName("alice", 0));
  EXPECT_EQ(inDoubt.inDoubt->member, "mA");
  EXPECT_EQ(inDoubt.inDoubt->order.train, "G1313");

  // B, not holding the account, ends the other wish at its next pass.
  EXPECT_TRUE(shareB.OrderLeftInDoubt(1));
  ASSERT_TRUE(shareB.OrderInDoubt(1).has_value());
  EXPECT_EQ(shareB.OrderInDoubt(1)->train, "G1313");
  // Holding it, nor does it order.
  ASSERT_EQ(storeA->ReleaseLease("alice", "mA"), RedisFailure::kNone);
  ASSERT_EQ(storeB->TakeLease("alice", "mB").state, LeaseState::kHeld);
  shareB.SetHeld(true);
  EXPECT_EQ(shareB.BeforeOrder(1), OrderPermit::kInDoubt);
  for (std::size_t w = 0; w < 2; ++w) {
    const OutcomeResult outcome = storeB->ReadOutcome(DefaultWishName("alice", w));
    ASSERT_TRUE(outcome.outcome.has_value());
    EXPECT_EQ(outcome.outcome->kind, WishOutcomeKind::kManualCheck);
  }
  EXPECT_TRUE(storeB->AllDone({DefaultWishName("alice", 0), DefaultWishName("alice", 1)}).done);
}

// A wish booked outside the grab (a waitlist fill, written down before it was
// told) is not ordered again by whoever holds the account next.
TEST_F(FleetTest, AWishBookedByAWaitlistFillIsNotOrderedAgainByTheNextHolder) {
  auto storeA = Store();
  auto storeB = std::shared_ptr<FleetStore>(Store());
  const std::string name = DefaultWishName("alice", 0);
  ASSERT_TRUE(RecordOutcomeSoon(*storeA, name, WishOutcomeKind::kBooked, "EW1", "mA"));
  const OrderWish wish = WishOn("2027-01-20");
  const FleetMemberSettings b = AliceMember("mB");
  FleetWorkShare shareB(storeB, b, {wish});
  ASSERT_EQ(storeB->TakeLease("alice", "mB").state, LeaseState::kHeld);
  shareB.SetHeld(true);
  EXPECT_EQ(shareB.BeforeOrder(0), OrderPermit::kNotNow);
  EXPECT_TRUE(shareB.WishHasEnded(0));
  EXPECT_EQ(storeB->OrderLockHolder(name).holder, "");
  const OutcomeResult outcome = storeB->ReadOutcome(name);
  ASSERT_TRUE(outcome.outcome.has_value());
  EXPECT_EQ(outcome.outcome->kind, WishOutcomeKind::kBooked);
  EXPECT_EQ(outcome.outcome->orderId, "EW1");
}

}  // namespace
}  // namespace quillet::fleet
