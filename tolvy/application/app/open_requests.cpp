#include "tolvy/application/app/open_requests.hpp"

#include <utility>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

openRequests& openRequests::process() {
  static auto* limits = new openRequests(kMaxWindowRequests, kMaxOpenRequests);
  return *limits;
}

base::Error openRequests::take() {
  std::lock_guard lock(mu_);
  if (open_ >= total_) {
    return base::Errorf("request refused: the application has %d requests open, the most it may hold", total_);
  }
  ++open_;
  return nullptr;
}

void openRequests::hold() {
  std::lock_guard lock(mu_);
  ++open_;
}

void openRequests::give() {
  std::lock_guard lock(mu_);
  if (open_ > 0) --open_;
}

bool openRequests::tryTakeCall(uint32_t window) {
  std::lock_guard lock(mu_);
  share& mine = byWindow_[window];
  if (mine.open >= perWindow_) return false;
  ++mine.open;
  return true;
}

base::Result<openRequests::Turn> openRequests::takeCall(uint32_t window, size_t bytes, std::function<void()> start,
                                                        uint64_t& ticket) {
  std::lock_guard lock(mu_);
  share& mine = byWindow_[window];
  if (mine.open < perWindow_) {
    ++mine.open;
    return Turn::Now;
  }
  if (mine.queue.size() >= queuedCalls_ || bytes > queuedBytes_ - mine.queuedBytes) {
    // The window holds its whole share here, so its entry stays.
    return base::Errorf("request refused: window %d has %d requests open and %d calls (%d bytes) waiting, the "
                        "most one window may hold (%d calls, %d bytes)",
                        window, perWindow_, mine.queue.size(), mine.queuedBytes, queuedCalls_, queuedBytes_);
  }
  ticket = ++nextTicket_;
  mine.queue.push_back({ticket, bytes, std::move(start)});
  mine.queuedBytes += bytes;
  return Turn::Queued;
}

void openRequests::giveCall(uint32_t window) {
  std::function<void()> start;
  {
    std::lock_guard lock(mu_);
    auto it = byWindow_.find(window);
    if (it == byWindow_.end()) return;
    share& mine = it->second;
    if (mine.queue.empty()) {
      if (mine.open > 0) --mine.open;
      forgetIfIdle(it);
      return;
    }
    // The place passes to the first waiting call: the window's count stays.
    start = std::move(mine.queue.front().start);
    mine.queuedBytes -= mine.queue.front().bytes;
    mine.queue.pop_front();
  }
  start();
}

bool openRequests::dropQueued(uint32_t window, uint64_t ticket) {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  if (it == byWindow_.end()) return false;
  std::deque<waiting>& queue = it->second.queue;
  for (auto w = queue.begin(); w != queue.end(); ++w) {
    if (w->ticket != ticket) continue;
    it->second.queuedBytes -= w->bytes;
    queue.erase(w);
    forgetIfIdle(it);
    return true;
  }
  return false;
}

void openRequests::forgetIfIdle(std::unordered_map<uint32_t, share>::iterator it) {
  if (it != byWindow_.end() && it->second.open == 0 && it->second.queue.empty()) byWindow_.erase(it);
}

size_t openRequests::open() const {
  std::lock_guard lock(mu_);
  return open_;
}

size_t openRequests::open(uint32_t window) const {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  return it == byWindow_.end() ? 0 : it->second.open;
}

size_t openRequests::queued(uint32_t window) const {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  return it == byWindow_.end() ? 0 : it->second.queue.size();
}

bool callShare::tryTake(std::stop_token stopped) {
  if (!limits_.tryTakeCall(window_)) return false;
  {
    std::lock_guard lock(mu_);
    state_ = State::Held;
  }
  // Runs at once when the request was stopped already.
  onStop_.emplace(std::move(stopped), [this] { onStop(); });
  return true;
}

base::Result<openRequests::Turn> callShare::take(std::stop_token stopped, size_t bytes, std::function<void()> start,
                                                 std::function<void()> dropped) {
  std::weak_ptr<callShare> self = weak_from_this();
  uint64_t ticket = 0;
  std::unique_lock lock(mu_);
  start_ = std::move(start);
  dropped_ = std::move(dropped);
  // A queued call's start runs once the place is its own; the share stays alive while it waits.
  base::Result<openRequests::Turn> turn = limits_.takeCall(
      window_, bytes,
      [self, &limits = limits_, window = window_] {
        if (auto share = self.lock()) {
          share->started();
        } else {
          limits.giveCall(window);  // the call is gone: the place goes on to the next one
        }
      },
      ticket);
  if (!turn) return turn;
  ticket_ = ticket;
  state_ = *turn == openRequests::Turn::Now ? State::Held : State::Queued;
  lock.unlock();
  // Runs at once when the request was stopped already.
  onStop_.emplace(std::move(stopped), [this] { onStop(); });
  return turn;
}

void callShare::started() {
  std::function<void()> start;
  {
    std::lock_guard lock(mu_);
    if (state_ == State::Queued) {
      state_ = State::Held;
      start = std::exchange(start_, nullptr);
      dropped_ = nullptr;
    }
  }
  if (start) {
    start();
  } else {
    limits_.giveCall(window_);  // the call left meanwhile: the place goes on to the next one
  }
}

void callShare::onStop() {
  bool leave = false;
  std::function<void()> dropped;
  {
    std::lock_guard lock(mu_);
    if (state_ == State::Held) {
      state_ = State::Left;
      leave = true;
    } else if (state_ == State::Queued && limits_.dropQueued(window_, ticket_)) {
      state_ = State::Left;
      dropped = std::exchange(dropped_, nullptr);
      start_ = nullptr;
    }
  }
  if (leave) limits_.giveCall(window_);
  if (dropped) dropped();
}

callShare::~callShare() {
  onStop_.reset();  // waits for a stop that is giving the place back
  State state;
  {
    std::lock_guard lock(mu_);
    state = state_;
  }
  // Giving the place back may start the next waiting call: not under this share's lock.
  if (state == State::Held) limits_.giveCall(window_);
  if (state == State::Queued) limits_.dropQueued(window_, ticket_);
}

}  // namespace tolvy::application
