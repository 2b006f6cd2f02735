#include "util/bounded_text.h"

namespace quillet {

namespace {

constexpr std::string_view kEllipsis = "\xA1\xAD";  // "…" in GBK

}  // namespace

std::string BoundedText(std::string_view gbk, std::size_t maxBytes) {
  if (gbk.size() <= maxBytes) return std::string(gbk);
  const std::size_t room = maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
  // Step by characters, so that the cut never splits a double-byte one.
  std::size_t kept = 0;
  while (kept < gbk.size()) {
    const std::size_t width = static_cast<unsigned char>(gbk[kept]) >= 0x80 ? 2 : 1;
    if (kept + width > room) break;
    kept += width;
  }
  return std::string(gbk.substr(0, kept)) + std::string(kEllipsis);
}

}  // namespace quillet
