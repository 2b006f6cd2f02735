// A waitlist fill is written down (a fleet's outcome) before anyone hears of it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/event_output.h"
#include "cli/grab_run.h"
#include "cli/waitlist_run.h"

namespace quillet::cli {
namespace {

struct Told : GrabEvents {
  void OnOrderBooked(const OrderReport& order) override { booked.push_back(order.orderId); }
  std::vector<std::string> booked;
};

TEST(WaitlistFill, IsRecordedBeforeTheBookingIsWrittenOrNotified) {
  std::ostringstream out;
  EventOutput output(out, EventOutput::Format::kJson, false);
  GrabRun run(output, 1);
  Told notifiers;
  WaitlistRun waitlist(output, run, notifiers);
  std::vector<std::string> seenWhenRecorded;
  waitlist.SetFillRecorder([&](const OrderReport& order) {
    EXPECT_EQ(out.str().find("booked"), std::string::npos) << "the booking was written first";
    EXPECT_TRUE(notifiers.booked.empty()) << "a notifier heard first";
    seenWhenRecorded.push_back(order.orderId);
  });
  OrderReport filled;
  filled.orderId = "EW123";
  filled.outcome = OrderOutcomeKind::kBooked;
  waitlist.OnWaitlistFilled(filled);
  EXPECT_EQ(seenWhenRecorded, std::vector<std::string>{"EW123"});
  EXPECT_NE(out.str().find("EW123"), std::string::npos) << out.str();
  EXPECT_EQ(notifiers.booked, std::vector<std::string>{"EW123"});
}

}  // namespace
}  // namespace quillet::cli
