// The page's pieces without a server: addresses, the token, the request
// checks, the live-client places and the status snapshot.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "util/codepage.h"
#include "web/client_slots.h"
#include "web/event_lines.h"
#include "web/page_assets.h"
#include "web/request_checks.h"
#include "web/web_address.h"
#include "web/web_status.h"
#include "web/web_token.h"

namespace quillet::web {
namespace {

TEST(WebAddress, ReadsPortsAndAddressesAndKnowsLoopback) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"8765", true, "127.0.0.1", 8765, true},
      {"127.0.0.1:8765", true, "127.0.0.1", 8765, true},
      {"127.8.9.10:1", true, "127.8.9.10", 1, true},
      {"localhost:65535", true, "localhost", 65535, true},
      {"[::1]:8765", true, "::1", 8765, true},
      {"0.0.0.0:8765", true, "0.0.0.0", 8765, false},
      {"192.168.1.20:80", true, "192.168.1.20", 80, false},
      {"[::]:8765", true, "::", 8765, false},
      {"", false, "", 0, false},
      {"0", false, "", 0, false},
      {"65536", false, "", 0, false},
      {"-1", false, "", 0, false},
      {"8765x", false, "", 0, false},
      {"example.com:8765", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"::1:8765", false, "", 0, false},
      {"[::1]8765", false, "", 0, false},
      {"999.1.1.1:80", false, "", 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<WebAddress> address = ParseWebAddress(c.text);
    ASSERT_EQ(address.has_value(), c.ok) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
    EXPECT_EQ(address->loopback, c.loopback) << c.text;
  }
  EXPECT_EQ(PageUrl(*ParseWebAddress("[::1]:80"), false), "http://[::1]:80/");
  EXPECT_EQ(PageUrl(*ParseWebAddress("10.0.0.1:443"), true), "https://10.0.0.1:443/");
}

TEST(WebToken, MadeTokensAreLongRandomAndAcceptable) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::optional<std::string> token = MakeWebToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 32u);
    EXPECT_TRUE(AcceptableWebToken(*token)) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(WebToken, GivenTokensAreCheckedForFormAndCompareWhole) {
  EXPECT_TRUE(AcceptableWebToken("abcdefghijklmnop"));
  EXPECT_TRUE(AcceptableWebToken("A-b_c0123456789Zz"));
  EXPECT_FALSE(AcceptableWebToken("short"));
  EXPECT_FALSE(AcceptableWebToken("has space in it 123"));
  EXPECT_FALSE(AcceptableWebToken("semi;colon;cookie;x"));
  EXPECT_FALSE(AcceptableWebToken(std::string(129, 'a')));

  struct Case {
    const char* given;
    const char* expected;
    bool same;
  };
  const Case cases[] = {
      {"0123456789abcdef", "0123456789abcdef", true},
      {"0123456789abcdeF", "0123456789abcdef", false},
      {"0123456789abcde", "0123456789abcdef", false},
      {"0123456789abcdef0", "0123456789abcdef", false},
      {"", "0123456789abcdef", false},
      {"", "", false},
      {"x123456789abcdef", "0123456789abcdef", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameToken(c.given, c.expected), c.same) << c.given << " / " << c.expected;
}

TEST(RequestChecks, CookiesHostsAndCaptchaCells) {
  EXPECT_EQ(CookieValue("a=1; quillet_token=xyz; b=2", "quillet_token"), "xyz");
  EXPECT_EQ(CookieValue("quillet_token=xyz", "quillet_token"), "xyz");
  EXPECT_EQ(CookieValue("not_quillet_token=xyz", "quillet_token"), std::nullopt);
  EXPECT_EQ(CookieValue("", "quillet_token"), std::nullopt);

  const WebAddress loopback = *ParseWebAddress("127.0.0.1:8765");
  const WebAddress otherLoopback = *ParseWebAddress("127.8.9.10:8765");
  const WebAddress web80 = *ParseWebAddress("127.0.0.1:80");
  const WebAddress web443 = *ParseWebAddress("localhost:443");
  const WebAddress v6 = *ParseWebAddress("[::1]:8765");
  const WebAddress everywhere = *ParseWebAddress("0.0.0.0:8765");
  struct HostCase {
    const char* host;
    const WebAddress* address;
    bool tls;
    bool ok;
  };
  const HostCase hosts[] = {
      {"127.0.0.1:8765", &loopback, false, true},
      {"localhost:8765", &loopback, false, true},
      {"LocalHost:8765", &loopback, false, true},
      {"[::1]:8765", &loopback, false, true},
      {"127.8.9.10:8765", &otherLoopback, false, true},
      {"127.0.0.1:8765", &otherLoopback, false, true},
      {"[::1]:8765", &v6, false, true},
      {"127.0.0.1", &web80, false, true},
      {"127.0.0.1:80", &web80, false, true},
      {"localhost", &web443, true, true},
      {"[::1]", &web443, true, true},
      {"server.lan:8765", &everywhere, false, true},
      // DNS rebinding: another site's name that resolves to this machine.
      {"127.0.0.1.rebind.evil.example:8765", &loopback, false, false},
      {"127.0.0.1.nip.io:8765", &loopback, false, false},
      {"evil.example:8765", &loopback, false, false},
      {"localhost.evil.example:8765", &loopback, false, false},
      {"127.1.2.3:8765", &loopback, false, false},
      {"127.0.0.1:9999", &loopback, false, false},
      {"127.0.0.1", &loopback, false, false},
      {"127.0.0.1:", &loopback, false, false},
      {"127.0.0.1:08765", &loopback, false, false},
      {"127.0.0.1:8765:8765", &loopback, false, false},
      {"[::1]x:8765", &loopback, false, false},
      {"[::1:8765", &loopback, false, false},
      {"", &loopback, false, false},
      {":8765", &loopback, false, false},
      {"127.0.0.1", &web80, true, false},
      {"localhost", &web443, false, false},
      {"server.lan:1", &everywhere, false, false},
  };
  for (const HostCase& c : hosts) {
    EXPECT_EQ(HostAcceptable(c.host, *c.address, c.address->port, c.tls), c.ok)
        << c.host << " for " << c.address->host << ":" << c.address->port;
  }

  for (const char* good : {"2,7", "2 7", "2, 7", "1,2,3,4,5,6,7,8", "8"}) EXPECT_TRUE(CaptchaCellsText(good)) << good;
  for (const char* bad : {"", ",", "0", "9", "2,2", "27", "2;7", "2,7\n", "a"}) {
    EXPECT_FALSE(CaptchaCellsText(bad)) << bad;
  }
}

TEST(PageAssets, TheWholePageWeighsUnder60KBAndLoadsNothingFromElsewhere) {
  EXPECT_LT(kPageHtml.size() + kPageCss.size() + kPageJs.size(), 60u * 1024);
  for (const std::string_view part : {kPageHtml, kPageCss, kPageJs}) {
    EXPECT_EQ(part.find("://"), std::string_view::npos) << part.substr(0, 40);
    EXPECT_EQ(part.find("@import"), std::string_view::npos);
  }
  EXPECT_NE(kPageHtml.find("lang=\"zh-CN\""), std::string_view::npos);
  EXPECT_NE(kPageHtml.find("name=\"viewport\""), std::string_view::npos);
}

TEST(ClientSlots, TheLastPlaceIsRefusedUntilOneIsGiven) {
  ClientSlots slots(32);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(slots.TryTake()) << i;
  EXPECT_FALSE(slots.TryTake());
  EXPECT_EQ(slots.Taken(), 32u);
  slots.Give();
  EXPECT_TRUE(slots.TryTake());
  EXPECT_FALSE(slots.TryTake());
}

using std::chrono::system_clock;

StatusSources FixedSources(SessionStatus status, std::vector<std::optional<system_clock::time_point>> sales,
                           system_clock::time_point now) {
  return {[status] { return status; }, [sales] { return sales; }, [now] { return now; }};
}

TEST(WebStatus, TheSnapshotHoldsWishesBookingsAndTheSaleInUtf8) {
  const auto now = system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 10)) +
                   std::chrono::hours(1);  // 09:00 in China
  SessionStatus status;
  status.account = Gbk(u8"张三");
  status.signedIn = true;
  WishStatus wish;
  wish.index = 0;
  wish.dates = {"2026-12-20"};
  wish.trains = {"G101"};
  wish.seatTypes = {"O", "M"};
  wish.passengers = {Gbk(u8"张伟")};
  wish.attempts = 42;
  wish.outcome = WishOutcome::kRunning;
  StatusQuery lastQuery;
  lastQuery.at = now;
  lastQuery.failed = true;
  lastQuery.failedDate = "2026-12-20";
  lastQuery.reason = Gbk(u8"网络繁忙");
  wish.lastQuery = lastQuery;
  wish.nextQueryAt = now + std::chrono::seconds(5);
  wish.lastSeen = {{"O", Gbk(u8"有"), "G101", "2026-12-20"}, {"M", "", "", ""}};
  status.wishes = {wish, wish};
  status.wishes[1].index = 1;
  status.wishes[1].outcome = WishOutcome::kBooked;
  OrderReport order;
  order.wishIndex = 1;
  order.train = "G101";
  order.orderId = "E123456789";
  order.seatName = Gbk(u8"二等座");
  status.bookings = {{now, order}};
  status.wishes[1].ending = status.bookings[0];

  WebStatus web(FixedSources(status, {now + std::chrono::minutes(30), now + std::chrono::minutes(30)}, now));
  web.SetWaitlist(0, {"W2026121000001", "waiting"});
  web.SetPayBy("E123456789", "2026-12-20 09:45:02");
  const std::string json = web.SnapshotJson();
  for (const char* part : {
           "\"account\":\"张三\"",
           "\"signedIn\":true",
           "\"classes\":[\"二等座\",\"一等座\"]",
           "\"attempts\":42",
           "\"lastQuery\":{\"at\":\"09:00:00\",\"failed\":true,\"date\":\"2026-12-20\",\"reason\":\"网络繁忙\"}",
           "\"saleAt\":\"09:30:00\"",
           "\"nextQueryAt\":\"09:00:05\"",
           "\"waitlist\":{\"id\":\"W2026121000001\",\"state\":\"waiting\"}",
           "\"seen\":[{\"class\":\"二等座\",\"tickets\":\"有\",\"train\":\"G101\",\"date\":\"2026-12-20\"},"
           "{\"class\":\"一等座\",\"tickets\":\"\",\"train\":\"\",\"date\":\"\"}]",
           "\"outcome\":\"booked\"",
           "\"orderId\":\"E123456789\"",
           "\"payBy\":\"2026-12-20 09:45:02\"",
           "\"signIn\":null",
           "\"clock\":null",
       }) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  // A booked wish waits for no sale.
  EXPECT_EQ(json.find("saleAt"), json.rfind("saleAt")) << json;
}

TEST(WebStatus, KeepsTheLast200LinesAndSendsOnlyNewOnes) {
  WebStatus web(FixedSources({}, {}, system_clock::now()));
  for (int i = 1; i <= 250; ++i) web.AddLine("line " + std::to_string(i));
  std::uint64_t last = 0;
  const std::string all = web.SnapshotJson(0, &last);
  EXPECT_EQ(last, 250u);
  EXPECT_EQ(all.find("line 50\""), std::string::npos);
  EXPECT_NE(all.find("line 51\""), std::string::npos);
  EXPECT_NE(all.find("line 250\""), std::string::npos);
  web.AddLine("line 251");
  const std::string next = web.SnapshotJson(last, &last);
  EXPECT_EQ(last, 251u);
  EXPECT_EQ(next.find("line 250\""), std::string::npos);
  EXPECT_NE(next.find("line 251\""), std::string::npos);
}

// Huge lines repeated keep the snapshot within the lines' byte budget: the
// oldest go first, and a single huge line is cut on a character's boundary.
TEST(WebStatus, HugeLinesKeepTheSnapshotWithinItsByteBudget) {
  WebStatus web(FixedSources({}, {}, system_clock::now()));
  std::string huge;
  while (huge.size() < 1024 * 1024) huge += "网络繁忙";
  for (int i = 0; i < 20; ++i) web.AddLine(std::to_string(i) + " " + huge);
  web.AddLine("the last line");
  const std::string json = web.SnapshotJson();
  EXPECT_LT(json.size(), WebStatus::kKeptLineBytes + 4096);
  EXPECT_NE(json.find("the last line"), std::string::npos);
  EXPECT_NE(json.find("网络繁忙…\""), std::string::npos) << "cut whole, with an ellipsis";

  EventLines lines(200, 100);
  for (int i = 0; i < 10; ++i) lines.Add(std::string(20, 'a' + i));
  EXPECT_LE(lines.Bytes(), 100u);
  const std::vector<NumberedLine> kept = lines.After(0);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().number, 10u);
  EXPECT_EQ(kept.front().number, 10u - kept.size() + 1);
}

TEST(WebStatus, AWaitEndsWithAChangeOrAShutdown) {
  WebStatus web(FixedSources({}, {}, system_clock::now()));
  const std::uint64_t seen = web.Version();
  EXPECT_EQ(web.WaitForChange(seen, std::chrono::milliseconds(10)), seen);  // nothing happened
  std::thread teller([&web] { web.OnGrabAttempt(GrabAttempt{}); });
  const std::optional<std::uint64_t> changed = web.WaitForChange(seen, std::chrono::seconds(10));
  teller.join();
  ASSERT_TRUE(changed);
  EXPECT_GT(*changed, seen);

  std::thread closer([&web] { web.Shutdown(); });
  EXPECT_EQ(web.WaitForChange(*changed, std::chrono::seconds(10)), std::nullopt);
  closer.join();
}

TEST(WebStatus, ASignInShowsItsPictureOrCodeUntilSignedIn) {
  WebStatus web(FixedSources({}, {}, system_clock::now()));
  web.ShowCaptcha("JPEG");
  PendingSignIn shown = web.SignIn();
  EXPECT_EQ(shown.kind, PendingSignIn::Kind::kCaptcha);
  EXPECT_EQ(shown.jpeg, "JPEG");
  const std::uint64_t first = shown.id;
  web.ShowCaptcha("JPEG2");
  EXPECT_GT(web.SignIn().id, first);
  web.ShowQrCode("https://example.invalid/qr?uuid=secret-code");
  EXPECT_EQ(web.SignIn().qrContent, "https://example.invalid/qr?uuid=secret-code");
  // What signs in is never in the snapshot, which /status and the event stream carry.
  const std::string json = web.SnapshotJson();
  EXPECT_NE(json.find("\"kind\":\"qr\""), std::string::npos);
  EXPECT_EQ(json.find("secret-code"), std::string::npos) << json;
  web.OnSignedIn();
  EXPECT_EQ(web.SignIn().kind, PendingSignIn::Kind::kNone);
}

}  // namespace
}  // namespace quillet::web
