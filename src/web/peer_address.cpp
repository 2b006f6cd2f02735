#include "web/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace quillet::web {

PeerAddress PeerOf(const sockaddr_storage& address) {
  PeerAddress peer;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    peer.ip = text;
    peer.port = ntohs(v4.sin_port);
    peer.key = peer.ip;
  } else if (address.ss_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    peer.port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
      peer.ip = text;
      peer.key = peer.ip;
    } else {
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
      peer.ip = text;
      in6_addr prefix = v6.sin6_addr;
      std::memset(&prefix.s6_addr[8], 0, 8);  // one machine may hold a whole /64
      char prefixText[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET6, &prefix, prefixText, sizeof prefixText);
      peer.key = std::string(prefixText) + "/64";
    }
  }
  return peer;
}

}  // namespace quillet::web
