#pragma once
// One connection of the page's server as cpp-httplib reads and writes it,
// plain or TLS, on a non-blocking socket. A request must arrive whole before
// its deadline and within its byte budget, however slowly it trickles in:
// a client that sends a header line now and then holds nothing for long.
#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace quillet::web {

class DeadlineStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes `fd` (non-blocking) and `ssl` (null: plain), and closes them.
  DeadlineStream(int fd, SSL* ssl, std::string remoteIp, int remotePort, std::chrono::seconds writeTimeout);
  ~DeadlineStream() override;
  DeadlineStream(const DeadlineStream&) = delete;
  DeadlineStream& operator=(const DeadlineStream&) = delete;

  // The TLS handshake, by `deadline`; true at once for a plain connection.
  bool Handshake(Clock::time_point deadline);
  // The next request must be read by `deadline`, in at most `bytes`.
  void BeginRequest(Clock::time_point deadline, std::size_t bytes);
  // Waits until the client sends more (a next request) or `deadline`.
  bool WaitForMore(Clock::time_point deadline);
  // Ends a read or write under way from another thread (the server's stop).
  void Interrupt();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Waits for `events` on the socket until `deadline`; false on time-out or error.
  bool WaitFor(short events, Clock::time_point deadline) const;
  bool Buffered() const;

  const int fd_;
  SSL* const ssl_;
  const std::string remoteIp_;
  const int remotePort_;
  const std::chrono::seconds writeTimeout_;
  Clock::time_point deadline_;
  std::size_t budget_ = 0;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace quillet::web
