#pragma once
// The page for a phone or a desktop browser: serves it, streams the run's
// changes to it and takes its requests (stop, a captcha answer).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "web/web_address.h"
#include "web/web_status.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace quillet::web {

struct WebSettings {
  WebAddress address;
  // The proof that a browser is the person's: in the address the program
  // prints, then kept in a cookie. Off loopback every request needs it; on
  // loopback only what signs in (a sign-in QR code) does. Empty: nobody has it.
  std::string token;
  std::string certFile, keyFile;  // both set: HTTPS
};

// What the page's requests do; each may be called on any server thread.
struct WebActions {
  std::function<void()> stop;
  // The captcha cells as the terminal takes them ("2,5") for the picture
  // `pictureId` (PendingSignIn::id); false when that picture waits for no answer.
  std::function<bool(std::uint64_t pictureId, const std::string& cells)> captchaAnswer;
};

class WebServer {
 public:
  WebServer(WebSettings settings, WebStatus& status, WebActions actions);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and serves on a thread of its own; false with `error` (UTF-8 English) when it cannot.
  bool Start(std::string& error);
  void Stop();

  // The bound port (the asked one, or the one picked for port 0).
  int Port() const { return port_; }
  // The page's address, with the token when one is asked for.
  std::string UrlWithToken() const;
  std::string Url() const;

 private:
  void Route();
  void AcceptLoop();
  void TurnAway(int fd) const;
  // A live page was sent `version`; nothing: it has gone.
  void Sent(const void* stream, std::optional<std::uint64_t> version);
  // Closes the connection that has waited longest for its request; false when none waits.
  bool CloseLongestWaiting();
  // The request of this thread's connection has come.
  void RequestRead();
  void ServeConnection(int fd, std::string peer, std::string ip, int remotePort);
  // The request carries the token, in its query or its cookie.
  bool Proven(const httplib::Request& request) const;

  WebSettings settings_;
  WebStatus& status_;
  WebActions actions_;
  std::string formValue_;  // the anti-forgery value the page sends back with each change
  int port_ = 0;
  struct Internals;
  std::unique_ptr<Internals> internals_;
};

}  // namespace quillet::web
