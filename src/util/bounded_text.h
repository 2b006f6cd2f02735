#pragma once
// A bound on text that comes from outside (the service's messages): kept,
// logged, shown and sent many times over, a text of megabytes would cost
// memory and output without end.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

constexpr std::size_t kServiceTextBound = 1024;

// `gbk` as it is when it fits in `maxBytes`; otherwise its longest start of
// whole characters that leaves room for "…" (GBK), followed by it.
std::string BoundedText(std::string_view gbk, std::size_t maxBytes = kServiceTextBound);

}  // namespace quillet
