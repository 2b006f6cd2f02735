#include "web/web_server.h"

#include <httplib.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "util/descriptors.h"
#include "web/connection_ledger.h"
#include "web/deadline_stream.h"
#include "web/peer_address.h"
#include "web/tls_context.h"

#include "util/json_text.h"
#include "web/client_slots.h"
#include "web/page_assets.h"
#include "web/qr_svg.h"
#include "web/request_checks.h"
#include "web/web_limits.h"
#include "web/web_token.h"

namespace quillet::web {
namespace {

constexpr char kFormPlaceholder[] = "__QUILLET_FORM__";

void Refuse(httplib::Response& response, int status, const char* text) {
  response.status = status;
  response.set_content(text, "text/plain; charset=utf-8");
}

// Nothing of the page is kept by a cache, shown in another site's frame or
// loaded from elsewhere; the address (with a token) is not passed on.
void SetPageHeaders(httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                      "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

// Bound and listening; `port` gets the bound port. -1 with errno set when it cannot.
int ListeningSocket(const WebAddress& address, int& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.port);
  if (::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found) != 0) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A short queue of connections not yet taken: those beyond it wait in
    // the client's kernel, not in this process.
    if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
      const int saved = errno;
      ::close(fd);
      fd = -1;
      errno = saved;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  port = address.port;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) port = PeerOf(bound).port;
  return fd;
}

}  // namespace

// The connection this thread serves.
thread_local DeadlineStream* currentStream = nullptr;

// cpp-httplib parses and routes the requests; reading them off the socket,
// with a deadline and a budget per request, is the server's own (see
// DeadlineStream), as are its connections and their threads.
class RoutingServer : public httplib::Server {
 public:
  // Reads one request from `stream` and answers it; false when the connection is to close.
  bool ServeOne(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }
  // A streamed answer (the live pages') goes on only while this is set.
  void SetServing(bool serving) { svr_sock_ = serving ? 0 : INVALID_SOCKET; }
};

struct WebServer::Internals {
  RoutingServer server;
  SslContext tls;
  ClientSlots liveClients{kMaxClients};
  ConnectionLedger ledger{kMaxConnections, kMaxConnectionsPerAddress};
  int listenFd = -1;
  int wakePipe[2] = {-1, -1};
  std::thread acceptor;
  std::mutex mutex;  // guards the fields below
  std::condition_variable connectionEnded;
  std::set<DeadlineStream*> open;
  // The connections whose next request has not come whole, by when they began waiting.
  std::map<DeadlineStream*, DeadlineStream::Clock::time_point> waiting;
  std::size_t threads = 0;
  bool stopping = false;
  // The version each live page was last sent, for the last change to reach them at the stop.
  std::map<const void*, std::uint64_t> sent;
  std::condition_variable sentChanged;
};

WebServer::WebServer(WebSettings settings, WebStatus& status, WebActions actions)
    : settings_(std::move(settings)),
      status_(status),
      actions_(std::move(actions)),
      internals_(std::make_unique<Internals>()) {
  formValue_ = MakeWebToken().value_or("");
}

WebServer::~WebServer() { Stop(); }

std::string WebServer::Url() const {
  WebAddress address = settings_.address;
  address.port = port_;
  // Every address of the machine: its name is what another machine asks for.
  if (address.host == "0.0.0.0" || address.host == "::") {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') address.host = name;
  }
  return PageUrl(address, !settings_.certFile.empty());
}

std::string WebServer::UrlWithToken() const {
  return settings_.token.empty() ? Url() : Url() + "?token=" + settings_.token;
}

bool WebServer::Start(std::string& error) {
  if (formValue_.empty()) {
    error = "cannot read the system's random source";
    return false;
  }
  if (!settings_.certFile.empty()) {
    internals_->tls = MakeServerTlsContext(settings_.certFile, settings_.keyFile, error);
    if (!internals_->tls) return false;
  }
  internals_->server.set_payload_max_length(kMaxBodyBytes);
  Route();
  const int fd = ListeningSocket(settings_.address, port_);
  if (fd < 0) {
    error = "cannot listen on " + UrlHost(settings_.address) + ":" + std::to_string(settings_.address.port) + ": " +
            std::strerror(errno);
    return false;
  }
  if (::pipe2(internals_->wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe: " + std::string(std::strerror(errno));
    ::close(fd);
    return false;
  }
  internals_->listenFd = fd;
  internals_->server.SetServing(true);
  internals_->acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void WebServer::Sent(const void* stream, std::optional<std::uint64_t> version) {
  Internals& in = *internals_;
  {
    std::lock_guard lock(in.mutex);
    if (version) {
      in.sent[stream] = *version;
    } else {
      in.sent.erase(stream);
    }
  }
  in.sentChanged.notify_all();
}

void WebServer::Stop() {
  Internals& in = *internals_;
  {
    // The live pages get the last change (the run's end) before they are closed.
    const std::uint64_t last = status_.Version();
    std::unique_lock lock(in.mutex);
    in.sentChanged.wait_for(lock, kLastChangeWait, [&in, last] {
      return std::all_of(in.sent.begin(), in.sent.end(), [last](const auto& page) { return page.second >= last; });
    });
  }
  status_.Shutdown();
  {
    std::lock_guard lock(in.mutex);
    in.stopping = true;
    for (DeadlineStream* stream : in.open) stream->Interrupt();
  }
  in.server.SetServing(false);
  if (in.wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(in.wakePipe[1], &byte, 1);
  }
  if (in.acceptor.joinable()) in.acceptor.join();
  {
    std::unique_lock lock(in.mutex);
    in.connectionEnded.wait(lock, [&in] { return in.threads == 0; });
  }
  for (int& fd : {std::ref(in.listenFd), std::ref(in.wakePipe[0]), std::ref(in.wakePipe[1])}) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void WebServer::AcceptLoop() {
  Internals& in = *internals_;
  for (;;) {
    pollfd watched[2] = {{in.listenFd, POLLIN, 0}, {in.wakePipe[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int fd = ::accept4(in.listenFd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: the waiting connections stay in the
      // listening queue (whose length is bounded) until some are free.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pollfd wake{in.wakePipe[0], POLLIN, 0};
        ::poll(&wake, 1, 100);
      }
      continue;
    }
    // The grab's descriptors come first: near the process's limit the page takes no one.
    const std::size_t limit = DescriptorLimit();
    const std::size_t ceiling = limit > kDescriptorReserve ? limit - kDescriptorReserve : 0;
    if (static_cast<std::size_t>(fd) >= ceiling || OpenDescriptorCount() >= ceiling) {
      TurnAway(fd);
      continue;
    }
    const PeerAddress peer = PeerOf(address);
    ConnectionLedger::Admission admission = in.ledger.TryAdmit(peer.key);
    // Full with connections from many addresses: the one that has waited
    // longest for a request gives its place, so that idle or slow clients
    // cannot keep a new one out. Its thread is ending as this one begins.
    if (admission == ConnectionLedger::Admission::kFull && CloseLongestWaiting()) {
      admission = in.ledger.TryAdmit(peer.key, kMaxConnections / 4);
    }
    if (admission != ConnectionLedger::Admission::kAdmitted) {
      TurnAway(fd);
      continue;
    }
    {
      std::lock_guard lock(in.mutex);
      ++in.threads;
    }
    try {
      std::thread([this, fd, peer] { ServeConnection(fd, peer.key, peer.ip, peer.port); }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
      in.ledger.Release(peer.key);
      std::lock_guard lock(in.mutex);
      --in.threads;
      in.connectionEnded.notify_all();
    }
  }
}

bool WebServer::CloseLongestWaiting() {
  Internals& in = *internals_;
  std::lock_guard lock(in.mutex);
  if (in.waiting.empty()) return false;
  auto oldest = in.waiting.begin();
  for (auto at = in.waiting.begin(); at != in.waiting.end(); ++at) {
    if (at->second < oldest->second) oldest = at;
  }
  oldest->first->Interrupt();
  in.waiting.erase(oldest);
  return true;
}

void WebServer::RequestRead() {
  if (currentStream == nullptr) return;
  std::lock_guard lock(internals_->mutex);
  internals_->waiting.erase(currentStream);
}

// Closed at once with a word for a plain HTTP client; never queued.
void WebServer::TurnAway(int fd) const {
  if (settings_.certFile.empty()) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(fd);
}

void WebServer::ServeConnection(int fd, std::string peer, std::string ip, int remotePort) {
  Internals& in = *internals_;
  const auto arrived = DeadlineStream::Clock::now();
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  SSL* ssl = nullptr;
  bool usable = true;
  if (in.tls) {
    ssl = SSL_new(in.tls.get());
    usable = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
  }
  {
    DeadlineStream stream(fd, ssl, std::move(ip), remotePort, std::chrono::seconds(kIdleSeconds));
    {
      std::lock_guard lock(in.mutex);
      if (in.stopping) usable = false;
      in.open.insert(&stream);
    }
    // Until its request has come (RequestRead), the connection may give its place to a newcomer.
    const auto waitsSince = [&in, &stream](DeadlineStream::Clock::time_point since) {
      std::lock_guard lock(in.mutex);
      in.waiting[&stream] = since;
    };
    waitsSince(arrived);
    currentStream = &stream;
    if (usable && stream.Handshake(arrived + kRequestDeadline)) {
      for (std::size_t n = 0; n < kRequestsPerConnection; ++n) {
        const auto begun = DeadlineStream::Clock::now();
        // A kept-alive connection waits for its next request a while, then closes.
        if (n > 0) {
          waitsSince(begun);
          if (!stream.WaitForMore(begun + std::chrono::seconds(kIdleSeconds))) break;
        }
        stream.BeginRequest((n == 0 ? arrived : DeadlineStream::Clock::now()) + kRequestDeadline,
                            kMaxHeadBytes + kMaxBodyBytes);
        bool closed = false;
        bool last = n + 1 == kRequestsPerConnection;
        {
          std::lock_guard lock(in.mutex);
          last = last || in.stopping;
        }
        if (!in.server.ServeOne(stream, last, closed) || closed || last) break;
      }
    }
    currentStream = nullptr;
    std::lock_guard lock(in.mutex);
    in.open.erase(&stream);
    in.waiting.erase(&stream);
  }
  in.ledger.Release(peer);
  std::lock_guard lock(in.mutex);
  --in.threads;
  in.connectionEnded.notify_all();
}

bool WebServer::Proven(const httplib::Request& request) const {
  if (SameToken(request.get_param_value("token"), settings_.token)) return true;
  const std::optional<std::string> cookie = CookieValue(request.get_header_value("Cookie"), kTokenCookie);
  return cookie && SameToken(*cookie, settings_.token);
}

void WebServer::Route() {
  httplib::Server& server = internals_->server;
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    RequestRead();  // its head at least: a body, if any, has its deadline still
    if (!HostAcceptable(request.get_header_value("Host"), settings_.address, port_, !settings_.certFile.empty())) {
      Refuse(response, 403, "forbidden");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A body without a stated length could go on without end.
    if (request.has_header("Transfer-Encoding")) {
      Refuse(response, 411, "length required");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool byQuery = SameToken(request.get_param_value("token"), settings_.token);
    if (!settings_.address.loopback && !byQuery && !Proven(request)) {
      Refuse(response, 403, "forbidden");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (byQuery) {
      response.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + settings_.token +
                                            "; Path=/; HttpOnly; SameSite=Strict" +
                                            (settings_.certFile.empty() ? "" : "; Secure"));
    }
    if (request.method == "POST" &&
        !SameToken(request.get_header_value(std::string(kFormHeader).c_str()), formValue_)) {
      Refuse(response, 403, "forbidden");
      return httplib::Server::HandlerResponse::Handled;
    }
    SetPageHeaders(response);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
    std::string page(kPageHtml);
    const std::size_t at = page.find(kFormPlaceholder);
    if (at != std::string::npos) page.replace(at, sizeof kFormPlaceholder - 1, formValue_);
    response.set_content(page, "text/html; charset=utf-8");
  });
  server.Get("/page.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageCss), "text/css; charset=utf-8");
  });
  server.Get("/page.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPageJs), "text/javascript; charset=utf-8");
  });
  server.Get("/status", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(status_.SnapshotJson(), "application/json");
  });
  server.Get("/captcha.jpg", [this](const httplib::Request&, httplib::Response& response) {
    const PendingSignIn signIn = status_.SignIn();
    if (signIn.kind != PendingSignIn::Kind::kCaptcha) {
      Refuse(response, 404, "no captcha");
      return;
    }
    response.set_content(signIn.jpeg, "image/jpeg");
  });
  // What signs in goes only to the person's browser: never in /status or
  // the event stream, which a loopback page serves without the token.
  server.Get("/qr.svg", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Proven(request)) {
      Refuse(response, 403, "the QR code is shown on the page opened from the address quillet-grab printed");
      return;
    }
    const PendingSignIn signIn = status_.SignIn();
    const std::string svg = signIn.kind == PendingSignIn::Kind::kQr ? QrSvg(signIn.qrContent) : std::string();
    if (svg.empty()) {
      Refuse(response, 404, "no QR code");
      return;
    }
    response.set_content(svg, "image/svg+xml");
  });
  server.Get("/qr", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Proven(request)) {
      Refuse(response, 403, "the QR code is shown on the page opened from the address quillet-grab printed");
      return;
    }
    const PendingSignIn signIn = status_.SignIn();
    if (signIn.kind != PendingSignIn::Kind::kQr) {
      Refuse(response, 404, "no QR code");
      return;
    }
    response.set_content(
        "{\"id\":" + std::to_string(signIn.id) + ",\"content\":" + JsonStringFromUtf8(signIn.qrContent) + "}",
        "application/json");
  });
  server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    if (!internals_->liveClients.TryTake()) {
      Refuse(response, 503, "too many pages are open");
      return;
    }
    struct Stream {
      std::uint64_t version = 0;
      std::uint64_t lastLine = 0;
      bool begun = false;  // the first message, the whole state, has gone
    };
    auto stream = std::make_shared<Stream>();
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
          if (stream->begun) {
            const std::optional<std::uint64_t> version = status_.WaitForChange(stream->version, kKeepAliveBeat);
            if (!version) return false;
            if (*version == stream->version) {
              static constexpr char kBeat[] = ": beat\n\n";
              return sink.write(kBeat, sizeof kBeat - 1);
            }
          }
          // The version first: a change while the snapshot is taken is sent again.
          stream->version = status_.Version();
          const bool whole = !stream->begun;
          stream->begun = true;
          const std::string json = status_.SnapshotJson(stream->lastLine, &stream->lastLine);
          const std::string message =
              std::string("event: ") + (whole ? "snapshot" : "change") + "\ndata: " + json + "\n\n";
          if (!sink.write(message.data(), message.size())) return false;
          Sent(stream.get(), stream->version);
          return true;
        },
        [this, stream](bool) {
          Sent(stream.get(), std::nullopt);
          internals_->liveClients.Give();
        });
  });
  server.Post("/stop", [this](const httplib::Request&, httplib::Response& response) {
    status_.SetStopping();
    if (actions_.stop) actions_.stop();
    Refuse(response, 202, "stopping");
  });
  server.Post("/captcha", [this](const httplib::Request& request, httplib::Response& response) {
    if (!CaptchaCellsText(request.body)) {
      Refuse(response, 400, "cells 1-8, separated by commas");
      return;
    }
    const std::string id = request.get_param_value("id");
    const std::uint64_t pictureId = id.empty() || id.size() > 19 ? 0 : std::strtoull(id.c_str(), nullptr, 10);
    if (!actions_.captchaAnswer || !actions_.captchaAnswer(pictureId, request.body)) {
      Refuse(response, 409, "no sign-in waits for an answer");
      return;
    }
    Refuse(response, 202, "taken");
  });
}

}  // namespace quillet::web
