#pragma once
// Text from the plan or the service as a terminal line: control characters
// as VisibleControls shows them, and the characters that reorder text on
// screen (the bidirectional marks, embeddings, overrides and isolates, such
// as U+202E) as escapes too, "\u202e", so that a plan's command or a
// service's reason cannot show itself in another order than it runs or reads.
#include <string>
#include <string_view>

namespace quillet::cli {

std::string VisibleText(std::string_view utf8);

// Each line of `text` made visible; the line breaks stay.
std::string VisibleLines(std::string_view text);

}  // namespace quillet::cli
