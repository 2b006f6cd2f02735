#pragma once
// The fleet's keys in Redis; every key of fleet NAME starts "quillet:fleet:NAME:".
//
//   members              set     ids of members that ever beat (gone ones are pruned by the status read)
//   member:<id>          string  "<last beat, Unix ms> <plan fingerprint or -> <source address>", expires with
//                                the heartbeat's TTL
//   accounts             set     accounts whose lease anyone tried to take
//   lease:<account>      string  id of the member holding the account, expires with the lease's TTL
//   signin:<account>     string  the account's session cookies ("name=value; ..."), as the holder last saw them;
//                                expires (secretsTtl, extended by each lease renewal), deleted once all ended
//   passengers:<account> string  the account's passenger list, as signin
//   sightings            stream  entries: account wish date from to train class member at (Unix ms); ~10000 kept
//   wishes               set     wishes that were attempted or ended
//   wish:<wish>          hash    attempts, outcome ("booked" / "manual_check"), order_id, by (member), at (Unix ms),
//                                confirming (the lock's holder once it is about to confirm its order)
//   wish:<wish>:lock     string  id of the member that holds the wish's order lock (no expiry: see FleetStore)
//   indoubt:<account>    hash    the account's order whose outcome is unknown: wish, by, train, date, seat,
//                                order_id, at; while it is there no member orders for the account
#include <string>
#include <string_view>

namespace quillet::fleet {

class FleetKeys {
 public:
  explicit FleetKeys(std::string_view fleetName) : prefix_("quillet:fleet:" + std::string(fleetName) + ":") {}

  std::string Members() const { return prefix_ + "members"; }
  std::string Member(std::string_view id) const { return prefix_ + "member:" + std::string(id); }
  std::string Accounts() const { return prefix_ + "accounts"; }
  std::string Lease(std::string_view account) const { return prefix_ + "lease:" + std::string(account); }
  std::string SignIn(std::string_view account) const { return prefix_ + "signin:" + std::string(account); }
  std::string Passengers(std::string_view account) const { return prefix_ + "passengers:" + std::string(account); }
  std::string Sightings() const { return prefix_ + "sightings"; }
  std::string Wishes() const { return prefix_ + "wishes"; }
  std::string Wish(std::string_view wish) const { return prefix_ + "wish:" + std::string(wish); }
  std::string OrderLock(std::string_view wish) const { return Wish(wish) + ":lock"; }
  std::string InDoubt(std::string_view account) const { return prefix_ + "indoubt:" + std::string(account); }

 private:
  std::string prefix_;
};

}  // namespace quillet::fleet
