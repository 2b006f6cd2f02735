#include "cli/fleet_setup.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

#include "cli/visible_text.h"
#include "fleet/fleet_work_share.h"
#include "fleet/plan_fingerprint.h"
#include "util/codepage.h"
#include "util/messages.h"
#include "util/text.h"

namespace quillet::cli {

FleetChoice ChooseFleet(const CommandLine& line, const Plan& plan, const char* environmentPassword) {
  FleetChoice choice;
  const std::string url = line.fleet.empty() ? plan.fleet.redis : line.fleet;
  choice.sourceAddress = line.sourceAddress.empty() ? plan.fleet.sourceAddress : line.sourceAddress;
  if (url.empty()) {
    if (!line.sourceAddress.empty()) choice.error = _("--source-address belongs to a fleet: give --fleet or [fleet]");
    return choice;
  }
  const fleet::RedisUrlResult parsed =
      fleet::ParseRedisUrl(url, environmentPassword != nullptr ? environmentPassword : "");
  if (!parsed.Ok()) {
    choice.error = parsed.problem == fleet::RedisUrlProblem::kTlsUnavailable
                       ? _("rediss:// (TLS) is not available in this build; reach Redis through a tunnel")
                       : Format(_("the fleet's Redis %s is not redis://[[user]:password@]host[:port][/db]"),
                                VisibleText(fleet::RedisUrlWithoutSecrets(url)));
    return choice;
  }
  // The fleet's Redis holds the accounts' sign-ins and passengers.
  if (parsed.address->password.empty() && !fleet::IsLoopbackHost(parsed.address->host) && !line.fleetInsecure) {
    choice.error = Format(_("the fleet's Redis on %s has no password, and it holds the accounts' sign-ins: give it one "
                            "(requirepass; in the URL or QUILLET_REDIS_PASSWORD), or --fleet-insecure"),
                          VisibleText(parsed.address->host));
    return choice;
  }
  choice.address = parsed.address;
  choice.name = plan.fleet.name.empty() ? std::filesystem::path(plan.path).stem().string() : plan.fleet.name;
  const bool ipv6 = choice.address->host.find(':') != std::string::npos;
  choice.where = (ipv6 ? "[" + choice.address->host + "]" : choice.address->host) + ":" +
                 std::to_string(choice.address->port) + "/" + std::to_string(choice.address->database);
  return choice;
}

std::string FleetMemberId() {
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host[0] != '\0' ? host : "member") + "-" + std::to_string(::getpid());
}

std::string FleetPlanFingerprint(const Plan& plan) {
  // Fields apart by the unit separator, lists by the record separator: no
  // name or code holds either.
  std::string text;
  const auto add = [&text](const std::string& value) { text += value + '\x1f'; };
  const auto addList = [&](const std::vector<std::string>& values) {
    for (const std::string& value : values) add(value);
    text += '\x1e';
  };
  for (const PlanAccount& account : plan.accounts) {
    add("account");
    add(account.name);
    for (const PlanWish& wish : account.wishes) {
      add("wish");
      for (const auto* stations : {&wish.fromStations, &wish.toStations}) {
        for (const PlanStation& station : *stations) add(station.telecode);
        text += '\x1e';
      }
      addList(wish.dates);
      addList(wish.trains);
      addList(wish.passengers);
      for (const auto& [name, code] : wish.passengerTickets) add(name + "=" + code);
      text += '\x1e';
      add(wish.ticketType);
      for (const PlanSeat& seat : wish.seats) add(seat.code);
      text += '\x1e';
      add(wish.departText);
      add(wish.arriveText);
      add(wish.waitlist ? "waitlist" : "");
    }
  }
  return fleet::PlanFingerprint(text);
}

std::string OtherPlanRefusal(const fleet::FleetStatus& status, const std::string& fleetName,
                             const std::string& fingerprint) {
  for (const fleet::MemberStatus& member : status.members) {
    if (member.plan.empty() || member.plan == fingerprint) continue;
    return Format(_("member %s of fleet %s runs another plan (its wishes differ from this plan's); every member of a "
                    "fleet runs the same plan"),
                  VisibleText(member.id), fleetName);
  }
  return {};
}

std::string FleetWishName(const std::string& account, std::size_t wishIndex) {
  return fleet::DefaultWishName(account, wishIndex);
}

namespace {

// Fields and records apart by the ASCII unit and record separators, which
// no name or number holds.
constexpr char kFieldEnd = '\x1f';
constexpr char kRecordEnd = '\x1e';

std::vector<std::string*> FieldsOf(PassengerRecord& p) {
  return {&p.passenger_name,         &p.sex_name,
          &p.passenger_type,         &p.passenger_type_name,
          &p.passenger_id_type_code, &p.passenger_id_type_name,
          &p.passenger_id_no,        &p.mobile_no};
}

}  // namespace

std::string PassengersText(const std::vector<PassengerRecord>& passengers) {
  std::string text;
  for (PassengerRecord p : passengers) {
    for (const std::string* field : FieldsOf(p)) text += *field + kFieldEnd;
    text += kRecordEnd;
  }
  return text;
}

std::optional<std::vector<PassengerRecord>> PassengersFromText(const std::string& text) {
  std::vector<PassengerRecord> passengers;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(kRecordEnd, start);
    if (end == std::string::npos) return std::nullopt;
    const std::string record = text.substr(start, end - start);
    PassengerRecord p;
    std::size_t from = 0;
    for (std::string* field : FieldsOf(p)) {
      const std::size_t stop = record.find(kFieldEnd, from);
      if (stop == std::string::npos) return std::nullopt;
      *field = record.substr(from, stop - from);
      from = stop + 1;
    }
    if (from != record.size()) return std::nullopt;
    passengers.push_back(std::move(p));
    start = end + 1;
  }
  return passengers;
}

std::string RedisFailureText(fleet::RedisFailure failure) {
  switch (failure) {
    case fleet::RedisFailure::kNone:
      return {};
    case fleet::RedisFailure::kUnreachable:
      return _("no connection could be made");
    case fleet::RedisFailure::kConnectionLost:
      return _("the connection broke or timed out");
    case fleet::RedisFailure::kAuthRefused:
      return _("the password or database was refused");
    case fleet::RedisFailure::kServerError:
      return _("Redis answered with an error");
    case fleet::RedisFailure::kUnexpectedReply:
      return _("Redis gave an unexpected answer");
  }
  return {};
}

std::string RedisRefusalText(const std::string& command, const std::string& message) {
  return Format(_("the fleet's Redis refused %s: %s; this member cannot use the fleet's keys (does a key of the fleet "
                  "hold another type?) and orders nothing through them"),
                VisibleText(command), VisibleText(message));
}

fleet::FleetStore::RefusalWatch RefusalsToStandardError() {
  struct Told {
    std::mutex mutex;  // guards lines
    std::set<std::string> lines;
  };
  auto told = std::make_shared<Told>();
  return [told](const std::string& command, const std::string& message) {
    const std::string line = RedisRefusalText(command, message);
    {
      std::lock_guard lock(told->mutex);
      if (!told->lines.insert(line).second) return;
    }
    std::cerr << line << "\n";
  };
}

namespace {

std::string SecondsAgo(std::int64_t thenMs, std::int64_t nowMs) {
  const std::int64_t ms = nowMs > thenMs ? nowMs - thenMs : 0;
  return Format(_("%s s ago"), std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100));
}

}  // namespace

std::string FleetStatusText(const fleet::FleetStatus& status, const Plan& plan, std::int64_t nowUnixMs) {
  std::string out = _("Members") + std::string("\n");
  if (status.members.empty()) out += "  " + std::string(_("none alive")) + "\n";
  for (const fleet::MemberStatus& member : status.members) {
    out += "  " + VisibleText(member.id) + "  " +
           (member.address.empty() ? std::string("-") : VisibleText(member.address)) + "  " +
           Format(_("last heartbeat %s"), SecondsAgo(member.lastBeatUnixMs, nowUnixMs)) + "\n";
  }
  out += _("Accounts") + std::string("\n");
  std::set<std::string> accounts;
  for (const PlanAccount& account : plan.accounts) accounts.insert(account.name);
  for (const fleet::AccountStatus& account : status.accounts) accounts.insert(account.account);
  for (const std::string& account : accounts) {
    std::string holder;
    std::optional<fleet::AccountInDoubt> inDoubt;
    for (const fleet::AccountStatus& seen : status.accounts) {
      if (seen.account == account) {
        holder = seen.holder;
        inDoubt = seen.inDoubt;
      }
    }
    out += "  " + VisibleText(Utf8FromGbk(account)) + "  " +
           (holder.empty() ? std::string(_("held by nobody")) : Format(_("held by %s"), VisibleText(holder))) + "\n";
    if (inDoubt) {
      out += "    " +
             Format(_("an order's outcome is unknown (train %s, %s, seat class %s; wish %s, recorded by %s): no "
                      "member orders for the account"),
                    VisibleText(inDoubt->order.train), VisibleText(inDoubt->order.date),
                    VisibleText(inDoubt->order.seatType), VisibleText(Utf8FromGbk(inDoubt->wish)),
                    VisibleText(inDoubt->member)) +
             "\n";
    }
  }
  out += _("Wishes") + std::string("\n");
  std::set<std::string> wishes;
  for (const PlanAccount& account : plan.accounts) {
    for (std::size_t w = 0; w < account.wishes.size(); ++w) wishes.insert(FleetWishName(account.name, w));
  }
  for (const fleet::WishStatus& wish : status.wishes) wishes.insert(wish.wish);
  for (const std::string& name : wishes) {
    fleet::WishStatus wish;
    wish.wish = name;
    for (const fleet::WishStatus& seen : status.wishes) {
      if (seen.wish == name) wish = seen;
    }
    std::string outcome = _("open");
    if (wish.outcome && wish.outcome->kind == fleet::WishOutcomeKind::kBooked) {
      outcome = Format(_("booked by %s, order %s"), VisibleText(wish.outcome->member),
                       wish.outcome->orderId.empty() ? std::string("-") : VisibleText(wish.outcome->orderId));
    } else if (wish.outcome) {
      outcome = Format(_("manual check (recorded by %s)"), VisibleText(wish.outcome->member));
    } else if (!wish.lockHolder.empty()) {
      outcome = Format(_("being ordered by %s"), VisibleText(wish.lockHolder));
    }
    // An attempt is one pass of the wish, as in a member's own lines; here those of every member.
    const char* attempts = ngettext("%s attempt by all members", "%s attempts by all members",
                                    static_cast<unsigned long>(wish.attempts < 0 ? 0 : wish.attempts));
    out += "  " + VisibleText(Utf8FromGbk(name)) + "  " + Format(attempts, std::to_string(wish.attempts)) + ", " +
           outcome + "\n";
  }
  return out;
}

}  // namespace quillet::cli
