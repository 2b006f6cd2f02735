#include "web/request_checks.h"

#include <array>
#include <cctype>
#include <string>

namespace quillet::web {

bool HostAcceptable(std::string_view hostHeader, const WebAddress& address, int port, bool tls) {
  std::string_view host = hostHeader;
  std::string_view portText;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    portText = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!portText.empty()) {
      if (portText.front() != ':') return false;
      portText.remove_prefix(1);
      if (portText.empty()) return false;
    }
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    portText = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (portText.empty()) return false;
  }
  if (host.empty()) return false;
  if (portText.empty()) {
    if (port != (tls ? 443 : 80)) return false;
  } else if (portText != std::to_string(port)) {
    return false;  // also "08765", "+8765" and a second colon
  }
  if (!address.loopback) return true;  // the token guards it
  std::string lower(host);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]" || lower == UrlHost(address);
}

std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name) {
  std::size_t start = 0;
  while (start < cookieHeader.size()) {
    std::size_t end = cookieHeader.find(';', start);
    if (end == std::string_view::npos) end = cookieHeader.size();
    std::string_view pair = cookieHeader.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) return std::string(pair.substr(equals + 1));
    start = end + 1;
  }
  return std::nullopt;
}

bool CaptchaCellsText(std::string_view text) {
  std::array<bool, 8> seen{};
  bool any = false;
  bool afterCell = false;
  for (const char c : text) {
    if (c >= '1' && c <= '8') {
      if (afterCell) return false;  // "25": two cells need a separator
      const auto cell = static_cast<std::size_t>(c - '1');
      if (seen[cell]) return false;
      seen[cell] = true;
      any = true;
      afterCell = true;
    } else if (c == ',' || c == ' ') {
      afterCell = false;
    } else {
      return false;
    }
  }
  return any;
}

}  // namespace quillet::web
