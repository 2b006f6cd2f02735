#pragma once
// How much the page's server takes on.
#include <chrono>
#include <cstddef>

namespace quillet::web {

inline constexpr std::size_t kMaxClients = 32;           // live pages at once
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024;  // of a request
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;  // a request's line and headers
inline constexpr int kIdleSeconds = 5;                   // a quiet connection is closed after it
// A request's head and body (and a connection's TLS handshake before its
// first) must have come whole within this, however slowly they trickle in.
inline constexpr std::chrono::seconds kRequestDeadline{5};
inline constexpr std::size_t kRequestsPerConnection = 100;
// Connections held at once, in all and from one client address (IPv6: one
// /64); one more is closed at once. The live pages fit from one address:
// through an SSH tunnel every page comes from 127.0.0.1.
inline constexpr std::size_t kMaxConnections = 96;
inline constexpr std::size_t kMaxConnectionsPerAddress = kMaxClients + 16;
// Descriptors the page leaves to the grab: it takes no connection while
// fewer than these are left below the process's limit.
inline constexpr std::size_t kDescriptorReserve = 256;
// At the server's stop the live pages are given this long to be sent the last change.
inline constexpr std::chrono::seconds kLastChangeWait{2};
// A live page hears at least this often that the run is there.
inline constexpr std::chrono::seconds kKeepAliveBeat{15};

}  // namespace quillet::web
