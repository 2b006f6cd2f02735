#include "web/deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet::web {
namespace {

int MillisecondsUntil(DeadlineStream::Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DeadlineStream::Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// What an SSL call that returned `result` waits for: POLLIN, POLLOUT, or 0 when it failed for good.
short SslWait(SSL* ssl, int result) {
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      return POLLIN;
    case SSL_ERROR_WANT_WRITE:
      return POLLOUT;
    default:
      return 0;
  }
}

}  // namespace

DeadlineStream::DeadlineStream(int fd, SSL* ssl, std::string remoteIp, int remotePort,
                               std::chrono::seconds writeTimeout)
    : fd_(fd),
      ssl_(ssl),
      remoteIp_(std::move(remoteIp)),
      remotePort_(remotePort),
      writeTimeout_(writeTimeout),
      deadline_(Clock::now()) {}

DeadlineStream::~DeadlineStream() {
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);  // once, without waiting for the client's
    SSL_free(ssl_);
  }
  ::close(fd_);
}

bool DeadlineStream::Handshake(Clock::time_point deadline) {
  if (ssl_ == nullptr) return true;
  for (;;) {
    const int result = SSL_accept(ssl_);
    if (result == 1) return true;
    const short wait = SslWait(ssl_, result);
    if (wait == 0 || !WaitFor(wait, deadline)) return false;
  }
}

void DeadlineStream::BeginRequest(Clock::time_point deadline, std::size_t bytes) {
  deadline_ = deadline;
  budget_ = bytes;
}

bool DeadlineStream::Buffered() const { return begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0); }

bool DeadlineStream::WaitForMore(Clock::time_point deadline) { return Buffered() || WaitFor(POLLIN, deadline); }

void DeadlineStream::Interrupt() { ::shutdown(fd_, SHUT_RDWR); }

bool DeadlineStream::WaitFor(short events, Clock::time_point deadline) const {
  for (;;) {
    pollfd watched{fd_, events, 0};
    const int ready = ::poll(&watched, 1, MillisecondsUntil(deadline));
    if (ready > 0) return (watched.revents & POLLNVAL) == 0;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool DeadlineStream::is_readable() const { return Buffered() || WaitFor(POLLIN, deadline_); }

bool DeadlineStream::is_writable() const {
  pollfd watched{fd_, POLLOUT, 0};
  const int ready = ::poll(&watched, 1, static_cast<int>(writeTimeout_.count() * 1000));
  return ready > 0 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    if (budget_ == 0) return -1;  // the request is larger than it may be
    const std::size_t want = std::min(buffer_.size(), budget_);
    for (;;) {
      ssize_t got = 0;
      short wait = POLLIN;
      if (ssl_ != nullptr) {
        const int result = SSL_read(ssl_, buffer_.data(), static_cast<int>(want));
        if (result > 0) {
          got = result;
        } else {
          if (SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN) return 0;
          wait = SslWait(ssl_, result);
          if (wait == 0) return -1;
        }
      } else {
        got = ::recv(fd_, buffer_.data(), want, 0);
        if (got == 0) return 0;
        if (got < 0) {
          if (errno == EINTR) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
      }
      if (got > 0) {
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
        budget_ -= end_;
        break;
      }
      if (!WaitFor(wait, deadline_)) return -1;
    }
  }
  const std::size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  const Clock::time_point deadline = Clock::now() + writeTimeout_;
  std::size_t done = 0;
  while (done < size) {
    short wait = POLLOUT;
    if (ssl_ != nullptr) {
      const int result = SSL_write(ssl_, ptr + done, static_cast<int>(std::min<std::size_t>(size - done, 1 << 30)));
      if (result > 0) {
        done += static_cast<std::size_t>(result);
        continue;
      }
      wait = SslWait(ssl_, result);
      if (wait == 0) return -1;
    } else {
      const ssize_t sent = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (sent > 0) {
        done += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
    if (!WaitFor(wait, deadline)) return -1;
  }
  return static_cast<ssize_t>(size);
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = remoteIp_;
  port = remotePort_;
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  ip.clear();
  port = 0;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace quillet::web
