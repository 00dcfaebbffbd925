// Cancels that overtook their call. A page sends a call and its cancel as two requests, and the cancel may
// arrive first; it is kept for a short while, per window, so that the call, when it comes, is answered as
// cancelled instead of running. Bounded in number (per window and in all) and in time, since a page may
// send any number of cancels for calls that never come.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvy::application {

inline constexpr std::chrono::milliseconds kEarlyCancelLifetime{10'000};
inline constexpr size_t kMaxEarlyCancelsPerWindow = 256;
inline constexpr size_t kMaxEarlyCancels = 4096;
// Call IDs the page runtime makes are 21 characters; a longer one is not kept.
inline constexpr size_t kMaxEarlyCancelIDBytes = 128;

struct EarlyCancelLimits {
  std::chrono::milliseconds lifetime = kEarlyCancelLifetime;
  size_t perWindow = kMaxEarlyCancelsPerWindow;
  size_t total = kMaxEarlyCancels;
};

class earlyCancels {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit earlyCancels(EarlyCancelLimits limits = {}, Clock now = &std::chrono::steady_clock::now)
      : limits_(limits), now_(std::move(now)) {}
  earlyCancels(const earlyCancels&) = delete;
  earlyCancels& operator=(const earlyCancels&) = delete;

  // Keeps a cancel for callID of window until its lifetime ends. A window at its bound forgets its oldest;
  // when all windows together are at theirs, the new cancel is not kept. False when it was not kept.
  bool Remember(uint32_t window, const std::string& callID);
  // Whether a live cancel for callID of window was kept; it is used up either way.
  bool Take(uint32_t window, const std::string& callID);
  // Live and expired cancels not yet swept.
  size_t Size() const;

 private:
  struct entry {
    std::string callID;
    std::chrono::steady_clock::time_point expires;
  };
  // Drops what has expired; every window's list is in order of arrival, so only fronts are looked at.
  void sweep(std::chrono::steady_clock::time_point now);

  EarlyCancelLimits limits_;
  Clock now_;
  mutable std::mutex mu_;
  std::unordered_map<uint32_t, std::deque<entry>> windows_;
  // Kept outside the lock, so that calls pay nothing while no cancel is waiting.
  std::atomic<size_t> count_{0};
};

}  // namespace tolvy::application
