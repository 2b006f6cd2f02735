#include "cli/visible_text.h"

#include <cstdio>

#include "util/text.h"

namespace quillet::cli {
namespace {

// The code point of a bidirectional formatting character starting at
// text[at], with its length in bytes; 0 for any other text.
char32_t BidiControlAt(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  if (byte(at) == 0xD8 && byte(at + 1) == 0x9C) {  // U+061C ARABIC LETTER MARK
    length = 2;
    return 0x061C;
  }
  if (byte(at) != 0xE2) return 0;
  const char32_t code = 0x2000 | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
  if ((byte(at + 1) & 0xC0u) != 0x80u || (byte(at + 2) & 0xC0u) != 0x80u) return 0;
  const bool bidi =
      code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
  if (!bidi) return 0;
  length = 3;
  return code;
}

}  // namespace

std::string VisibleText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    std::size_t length = 0;
    if (const char32_t code = BidiControlAt(utf8, i, length)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
      i += length - 1;
      continue;
    }
    out += utf8[i];
  }
  return VisibleControls(out);
}

std::string VisibleLines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out += VisibleText(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace quillet::cli
