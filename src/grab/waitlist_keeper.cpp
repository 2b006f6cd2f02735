#include "grab/waitlist_keeper.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "booking/client.h"
#include "grab/order_tables.h"
#include "grab/texts.h"
#include "grab/waitlist_choice.h"
#include "util/wait.h"

namespace quillet {

struct WaitlistKeeper::Impl {
  Impl(BookingClient& c, WaitlistEvents& e, WaitlistWish w, WaitlistPacing p)
      : client(c), events(e), wish(std::move(w)), pacing(p) {}

  struct PauseOnStop {
    void operator()() const { source->request_stop(); }
    std::stop_source* source;
  };

  BookingClient& client;
  WaitlistEvents& events;
  const WaitlistWish wish;
  const WaitlistPacing pacing;
  std::stop_source stop;    // the program ends
  std::stop_source end;     // grabbing booked the wish
  std::stop_source pause;   // either of them
  std::stop_source filled;  // the order was filled
  // Pauses end at a program stop or when grabbing has booked the wish;
  // requests end only at a program stop, so that a placement finishes.
  std::stop_callback<PauseOnStop> pauseOnStop{stop.get_token(), PauseOnStop{&pause}};
  std::stop_callback<PauseOnStop> pauseOnEnd{end.get_token(), PauseOnStop{&pause}};

  std::mutex lifeMutex;  // guards the thread's start and join
  std::thread thread;
  bool joined = false;

  // The order's state, shared by the keeper's thread and the grab's chains
  // (BeforeSubmit). Requests go without the lock.
  std::mutex mutex;
  std::condition_variable_any changed;
  std::string reserveNo;
  bool open = false;          // reserveNo names a waiting order
  bool done = false;          // no more waitlist for this wish
  bool filledTold = false;    // the fill was told (once)
  bool confirming = false;    // a confirmation went and its order is not yet known
  bool maybePlaced = false;   // a confirmation whose order was never named may stand
  bool grabHolds = false;     // a grab chain is between BeforeSubmit and AfterChain
  bool cancelling = false;    // a cancel is in flight: the order's own state is not news
  WaitlistPlaced lastPlaced;  // what the last placement asked for
  std::string lastDate;

  PartyWish Party() const {
    return PartyWish{wish.wish.dates, wish.wish.trains, wish.wish.seatTypes,
                     static_cast<int>(wish.wish.passengers.size())};
  }

  bool Done() {
    std::lock_guard lock(mutex);
    return done;
  }

  void Run() {
    const std::stop_token requests = stop.get_token();
    while (!pause.stop_requested()) {
      bool isOpen = false;
      std::string number;
      {
        std::lock_guard lock(mutex);
        if (done) return;
        isOpen = open;
        number = reserveNo;
      }
      if (isOpen) {
        Poll(requests, number);
      } else {
        TryPlace(requests);
      }
      if (Done() || !WaitUnlessStopped(pause.get_token(), pacing.pass)) return;
    }
  }

  void Refused(const ServiceResult& refusal) {
    // A lapsed sign-in is no answer about the waitlist: the next pass, after
    // a new sign-in, tries again.
    if (refusal.answer.kind == AnswerKind::kNotSignedIn) return;
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    events.OnWaitlistRefused(wish.wishIndex, refusal.message);
  }

  // Takes up the waiting order the service named; false when one is kept
  // already, or a grab's chain holds the wish and it is not that chain (or
  // the confirmation it waits for) that asks.
  bool Adopt(const std::string& number, bool whileGrabHolds) {
    WaitlistPlaced placed;
    {
      std::lock_guard lock(mutex);
      if (open || done || (grabHolds && !whileGrabHolds)) return false;
      reserveNo = number;
      open = true;
      maybePlaced = false;
      placed = lastPlaced;
    }
    placed.reserveNo = number;
    events.OnWaitlisted(placed);
    return true;
  }

  // After a confirmation whose order was never named: what the queue says
  // now. True when that settled nothing yet (ask again later) or the order
  // was taken up; false when nothing is queued and a placement may go.
  bool SettleQueued(const std::stop_token& requests) {
    {
      std::lock_guard lock(mutex);
      if (!maybePlaced) return false;
    }
    const WaitlistQueueResult queue = client.QueryWaitlistQueue(requests);
    if (queue.Done() && !queue.reserveNo.empty()) {
      Adopt(queue.reserveNo, false);
      return true;
    }
    if (queue.kind == ServiceResultKind::kRefused && queue.answer.kind != AnswerKind::kNotSignedIn) {
      std::lock_guard lock(mutex);
      maybePlaced = false;
      return false;
    }
    return true;
  }

  void EndConfirming() {
    {
      std::lock_guard lock(mutex);
      confirming = false;
    }
    changed.notify_all();
  }

  void TryPlace(const std::stop_token& requests) {
    {
      std::lock_guard lock(mutex);
      if (grabHolds) return;
    }
    if (SettleQueued(requests)) return;
    {
      std::lock_guard lock(mutex);
      if (grabHolds || maybePlaced) return;
    }
    const OrderWish& w = wish.wish;
    const bool student = w.ticketType == "3";
    std::vector<std::optional<std::vector<WaitlistTrain>>> answers;
    for (const std::string& date : w.dates) {
      WaitlistTrainsResult query = client.QueryWaitlistTrains(student, date, w.from.telecode, w.to.telecode, requests);
      if (query.kind == ServiceResultKind::kStopped) return;
      answers.push_back(query.Done() ? std::optional(std::move(query.trains)) : std::nullopt);
    }
    const std::optional<WaitlistPlacement> placement = ChooseWaitlist(Party(), answers);
    if (!placement || end.stop_requested()) return;

    std::vector<WaitlistPick> picks;
    for (const WaitlistPlacement::Choice& choice : placement->choices) {
      picks.push_back({choice.train.secretStr, choice.seatCode});
    }
    const std::string deadline = wish.deadline.empty() ? LatestWaitlistDeadline(*placement) : wish.deadline;

    const WaitlistCheckResult check = client.CheckWaitlistParty(picks, requests);
    if (check.kind == ServiceResultKind::kRefused) return Refused(check);
    if (!check.Done()) return;  // no answer: the next pass tries again
    WaitlistPlaced placed{wish.wishIndex, placement->date, {}, deadline, {}};
    const WaitlistChancesResult chances = client.WaitlistChances(picks, requests);
    for (const WaitlistPlacement::Choice& choice : placement->choices) {
      WaitlistChance chance{choice.train.stationTrainCode, choice.seatCode, 0, {}};
      for (const WaitlistChance& told : chances.chances) {
        if (told.train == chance.train && told.seatType == chance.seatType) chance = told;
      }
      placed.choices.push_back(std::move(chance));
    }
    const ServiceResult submitted = client.SubmitWaitlist(picks, requests);
    if (submitted.kind == ServiceResultKind::kRefused) return Refused(submitted);
    if (!submitted.Done()) return;
    std::vector<WaitlistMember> party;
    for (const WishPassenger& p : wish.wish.passengers) party.push_back({p.name, p.idType, p.idNo, w.ticketType});
    // From the confirmation on an order may stand: a grab's order request
    // waits until the queue has named it (and then cancels it).
    {
      std::lock_guard lock(mutex);
      if (grabHolds || done || end.stop_requested()) return;
      confirming = true;
      lastPlaced = placed;
      lastDate = placement->date;
    }
    const ServiceResult confirmed = client.ConfirmWaitlist(party, deadline, requests);
    if (confirmed.kind == ServiceResultKind::kRefused) {
      EndConfirming();
      return Refused(confirmed);
    }
    // Confirmed, or its answer lost on the way: the order exists once the
    // queue names it.
    FollowQueue(requests, confirmed.Done());
    EndConfirming();
  }

  void FollowQueue(const std::stop_token& requests, bool confirmed) {
    for (int poll = 0; poll < pacing.queuePolls; ++poll) {
      const WaitlistQueueResult queue = client.QueryWaitlistQueue(requests);
      if (queue.kind == ServiceResultKind::kStopped) break;
      if (queue.kind == ServiceResultKind::kRefused) {
        // Nothing queued after a lost confirmation: it never placed the order.
        if (!confirmed && queue.answer.kind != AnswerKind::kNotSignedIn) return;
        return Refused(queue);
      }
      if (queue.Done() && !queue.reserveNo.empty()) {
        Adopt(queue.reserveNo, true);
        return;
      }
      if (!WaitUnlessStopped(requests, pacing.queuePoll)) break;
    }
    // The order may stand unnamed: the next look (or a grab) asks the queue first.
    std::lock_guard lock(mutex);
    maybePlaced = true;
  }

  void Poll(const std::stop_token& requests, const std::string& number) {
    const WaitlistStateResult state = client.QueryWaitlistState(number, requests);
    if (!state.Done()) return;  // a failed look is tried again at the next pass
    switch (state.status) {
      case WaitlistOrderStatus::kWaiting:
        return;
      case WaitlistOrderStatus::kFilled:
        TellFilled(state);
        return;
      case WaitlistOrderStatus::kCancelled:
      case WaitlistOrderStatus::kExpired: {
        {
          std::lock_guard lock(mutex);
          if (cancelling || !open || reserveNo != number) return;
          open = false;
          done = true;
        }
        if (state.status == WaitlistOrderStatus::kCancelled) {
          events.OnWaitlistCancelled(wish.wishIndex, number);
        } else {
          events.OnWaitlistExpired(wish.wishIndex, number);
        }
        return;
      }
    }
  }

  // The fill is the wish's booking, told once whoever finds it.
  void TellFilled(const WaitlistStateResult& state) {
    std::string date;
    {
      std::lock_guard lock(mutex);
      if (filledTold) return;
      filledTold = true;
      done = true;
      open = false;
      date = lastDate;
    }
    changed.notify_all();
    filled.request_stop();
    events.OnWaitlistFilled(FilledReport(state, date));
  }

  enum class CancelEnd { kCancelled, kFilled, kUnknown };

  // Cancels the order until the service says it is cancelled or filled: a
  // refusal or a lost answer is followed by a look at the order's state.
  CancelEnd Cancel(const std::string& number, const std::stop_token& requests, WaitlistStateResult& state) {
    for (int tries = 0; tries < pacing.cancelTries; ++tries) {
      if (tries > 0 && !WaitUnlessStopped(requests, pacing.cancelRetry)) break;
      const ServiceResult cancelled = client.CancelWaitlist(number, requests);
      if (cancelled.Done()) return CancelEnd::kCancelled;
      if (cancelled.kind == ServiceResultKind::kStopped) break;
      state = client.QueryWaitlistState(number, requests);
      if (!state.Done()) continue;
      switch (state.status) {
        case WaitlistOrderStatus::kCancelled:
        case WaitlistOrderStatus::kExpired:
          return CancelEnd::kCancelled;
        case WaitlistOrderStatus::kFilled:
          return CancelEnd::kFilled;
        case WaitlistOrderStatus::kWaiting:
          break;
      }
    }
    return CancelEnd::kUnknown;
  }

  // Cancels the open order `number` and tells the outcome.
  CancelEnd CancelAndTell(const std::string& number, const std::stop_token& requests) {
    WaitlistStateResult state;
    const CancelEnd ended = Cancel(number, requests, state);
    {
      std::lock_guard lock(mutex);
      cancelling = false;
      if (ended == CancelEnd::kCancelled && reserveNo == number) open = false;
    }
    if (ended == CancelEnd::kCancelled) events.OnWaitlistCancelled(wish.wishIndex, number);
    if (ended == CancelEnd::kFilled) TellFilled(state);
    return ended;
  }

  SubmitPermit BeforeSubmit(const std::stop_token& requests) {
    bool askQueue = false;
    {
      std::unique_lock lock(mutex);
      if (filledTold) return SubmitPermit::kBookedElsewhere;
      grabHolds = true;
      // A confirmation in flight: wait for the queue to name its order.
      if (!changed.wait(lock, requests, [this] { return !confirming; })) return SubmitPermit::kNotNow;
      if (filledTold) return SubmitPermit::kBookedElsewhere;
      askQueue = !open && maybePlaced;
    }
    if (askQueue) {
      const WaitlistQueueResult queue = client.QueryWaitlistQueue(requests);
      if (queue.Done() && !queue.reserveNo.empty()) {
        Adopt(queue.reserveNo, true);
      } else if (queue.kind == ServiceResultKind::kRefused && queue.answer.kind != AnswerKind::kNotSignedIn) {
        std::lock_guard lock(mutex);
        maybePlaced = false;
      } else {
        return SubmitPermit::kNotNow;
      }
    }
    std::string number;
    {
      std::lock_guard lock(mutex);
      if (!open) return SubmitPermit::kGo;
      number = reserveNo;
      cancelling = true;
    }
    switch (CancelAndTell(number, requests)) {
      case CancelEnd::kCancelled:
        return SubmitPermit::kGo;
      case CancelEnd::kFilled:
        return SubmitPermit::kBookedElsewhere;
      case CancelEnd::kUnknown:
        break;
    }
    return SubmitPermit::kNotNow;
  }

  void AfterChain(OrderOutcomeKind outcome) {
    {
      std::lock_guard lock(mutex);
      grabHolds = false;
      // An order of the grab stands (or may): no waitlist order may join it.
      if (outcome == OrderOutcomeKind::kBooked || outcome == OrderOutcomeKind::kManualCheck ||
          outcome == OrderOutcomeKind::kAbandoned) {
        done = true;
      }
    }
    changed.notify_all();
  }

  void GrabBooked() {
    end.request_stop();
    Join();
    std::string number;
    {
      std::lock_guard lock(mutex);
      done = true;
      if (!open || stop.stop_requested()) return;
      number = reserveNo;
      cancelling = true;
    }
    if (CancelAndTell(number, stop.get_token()) == CancelEnd::kUnknown && !stop.stop_requested()) {
      // The service cannot be reached or keeps the order waiting: the person has to look.
      events.OnWaitlistRefused(wish.wishIndex, grab_texts::WaitlistNotCancelled());
    }
  }

  OrderReport FilledReport(const WaitlistStateResult& state, const std::string& date) const {
    OrderReport report;
    report.wishIndex = wish.wishIndex;
    report.train = state.train;
    report.seatType = state.seatType;
    if (const SeatType* seat = SeatTypeWithCode(state.seatType)) report.seatName = seat->name();
    report.date = date;
    for (const WishPassenger& p : wish.wish.passengers) report.passengers.push_back(p.name);
    report.orderId = state.orderId;
    report.message = OrderChainEndText(OrderChainEnd::kBooked);
    report.outcome = OrderOutcomeKind::kBooked;
    report.end = OrderChainEnd::kBooked;
    return report;
  }

  void Join() {
    std::lock_guard lock(lifeMutex);
    if (!joined && thread.joinable()) thread.join();
    joined = true;
  }
};

WaitlistKeeper::WaitlistKeeper(BookingClient& client, WaitlistEvents& events, WaitlistWish wish, WaitlistPacing pacing)
    : impl_(std::make_unique<Impl>(client, events, std::move(wish), pacing)) {}

WaitlistKeeper::~WaitlistKeeper() { Stop(); }

std::stop_token WaitlistKeeper::FilledToken() const { return impl_->filled.get_token(); }

std::size_t WaitlistKeeper::WishIndex() const { return impl_->wish.wishIndex; }

void WaitlistKeeper::Start() {
  std::lock_guard lock(impl_->lifeMutex);
  if (impl_->thread.joinable() || impl_->joined) return;
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

void WaitlistKeeper::LookForAnOrderPlacedElsewhere() {
  std::lock_guard lock(impl_->mutex);
  impl_->maybePlaced = true;
  impl_->lastPlaced.wishIndex = impl_->wish.wishIndex;
}

void WaitlistKeeper::GrabBooked() { impl_->GrabBooked(); }

SubmitPermit WaitlistKeeper::BeforeSubmit(const std::stop_token& stop) { return impl_->BeforeSubmit(stop); }

void WaitlistKeeper::AfterChain(OrderOutcomeKind outcome) { impl_->AfterChain(outcome); }

void WaitlistKeeper::Stop() {
  impl_->stop.request_stop();
  impl_->Join();
}

}  // namespace quillet
