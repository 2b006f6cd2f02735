#pragma once
// The other order a wish may hold beside its grab (a waitlist order): the
// service would fill both, so a grab's order request goes only once that
// order is known to be gone.
#include <stop_token>

#include "grab/order_chain.h"

namespace quillet {

class SubmitGuard {
 public:
  virtual ~SubmitGuard() = default;
  // Asked before a chain's order request. kGo: no other order stands (any
  // was cancelled and the service said so); kBookedElsewhere: the other
  // order was filled, the wish is booked and told; kNotNow: whether the other
  // order still stands is not known, so nothing may be ordered now.
  virtual SubmitPermit BeforeSubmit(const std::stop_token& stop) = 0;
  // Told once the chain that BeforeSubmit answered has ended.
  virtual void AfterChain(OrderOutcomeKind outcome) = 0;
};

}  // namespace quillet
