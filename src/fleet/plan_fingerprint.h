#pragma once
// A plan's fingerprint: members that run the same plan (the same wishes,
// written down the same normalised way by the caller) have the same one.
#include <string>
#include <string_view>

namespace quillet::fleet {

// SHA-256 of the normalised plan, in lower-case hex.
std::string PlanFingerprint(std::string_view normalisedPlan);

}  // namespace quillet::fleet
