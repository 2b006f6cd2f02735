#pragma once
// Who a connection comes from, as the page's server counts connections.
#include <sys/socket.h>

#include <string>

namespace quillet::web {

struct PeerAddress {
  std::string ip;  // "127.0.0.1", "2001:db8::1"
  int port = 0;
  std::string key;  // what its connections are counted by: the IPv4 address, or an IPv6 address's /64
};

// An IPv4 address mapped into IPv6 counts as the IPv4 address.
PeerAddress PeerOf(const sockaddr_storage& address);

}  // namespace quillet::web
