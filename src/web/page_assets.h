#pragma once
// The page's files, compiled into the program.
#include <string_view>

namespace quillet::web {

// The language of the page's own words; the run's lines it shows are sent in it too.
inline constexpr char kPageLanguage[] = "zh_CN";

extern const std::string_view kPageHtml;
extern const std::string_view kPageCss;
extern const std::string_view kPageJs;

}  // namespace quillet::web
