#pragma once
// How many connections the page's server holds, in all and from each client
// address; one beyond either cap is refused at once, never queued (the
// server may instead close an older connection that has sent no request).
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace quillet::web {

class ConnectionLedger {
 public:
  ConnectionLedger(std::size_t total, std::size_t perAddress) : total_(total), perAddress_(perAddress) {}

  enum class Admission { kAdmitted, kAddressFull, kFull };
  // `beyondTotal`: so many more than the total may be held, for a connection
  // that takes the place of one being closed.
  Admission TryAdmit(const std::string& address, std::size_t beyondTotal = 0) {
    std::lock_guard lock(mutex_);
    const auto at = byAddress_.find(address);
    if (at != byAddress_.end() && at->second >= perAddress_) return Admission::kAddressFull;
    if (count_ >= total_ + beyondTotal) return Admission::kFull;
    ++byAddress_[address];
    ++count_;
    return Admission::kAdmitted;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto at = byAddress_.find(address);
    if (at == byAddress_.end()) return;
    if (--at->second == 0) byAddress_.erase(at);
    --count_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  const std::size_t total_;
  const std::size_t perAddress_;
  mutable std::mutex mutex_;
  std::size_t count_ = 0;
  std::map<std::string, std::size_t> byAddress_;
};

}  // namespace quillet::web
