/*
 * A queue of written pieces behind one mutex, with a condition variable that wakes a blocked
 * reader when the writer appends, ends or fails, or the stream closes. Read drains pieces using
 * offset_ and may release the writer's pending room callback. Callbacks run outside the lock.
 */
#include "tolvy/toolkit/input_stream.hpp"

#include <algorithm>
#include <cstring>

namespace tolvy::toolkit {

// The stream starts ended but not opened, so Open is still needed before Read succeeds; empty data
// queues no piece.
PageBodyStream::PageBodyStream(std::string data) : buffered_(data.size()), ended_(true) {
  if (!data.empty()) pieces_.push_back(std::move(data));
}

void PageBodyStream::Write(std::string_view piece) {
  if (piece.empty()) return;
  {
    std::lock_guard lock(mu_);
    // Pieces written after End, Fail or Close are dropped silently.
    if (ended_ || failed_ || closed_) return;
    pieces_.emplace_back(piece);
    buffered_ += piece.size();
  }
  changed_.notify_all();
}

void PageBodyStream::End() {
  {
    std::lock_guard lock(mu_);
    ended_ = true;
  }
  changed_.notify_all();
}

void PageBodyStream::Fail() {
  {
    std::lock_guard lock(mu_);
    failed_ = true;
  }
  changed_.notify_all();
}

void PageBodyStream::Open() {
  std::lock_guard lock(mu_);
  opened_ = true;
}

void PageBodyStream::Close() {
  std::function<void()> room;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    room = std::move(room_);
    room_ = nullptr;
  }
  changed_.notify_all();
  // Runs on the closing thread, releasing a writer that waits for room.
  if (room) room();
}

size_t PageBodyStream::Buffered() const {
  std::lock_guard lock(mu_);
  return buffered_;
}

void PageBodyStream::WhenRoom(size_t limit, std::function<void()> room) {
  {
    std::lock_guard lock(mu_);
    // Example: with a limit of 100, 40 bytes buffered runs room now, while 150 bytes waits for a
    // read that brings the count under 100.
    if (!closed_ && buffered_ >= limit) {
      roomLimit_ = limit;
      room_ = std::move(room);
      return;
    }
    room_ = nullptr;
  }
  room();
}

StreamStatus PageBodyStream::statusLocked() const {
  if (closed_) return StreamStatus::Closed;
  if (!opened_) return StreamStatus::NotOpen;
  if (failed_) return StreamStatus::Error;
  // Failure outranks buffered bytes, and the end shows only after every piece is read.
  if (ended_ && pieces_.empty()) return StreamStatus::AtEnd;
  return StreamStatus::Open;
}

StreamStatus PageBodyStream::Status() const {
  std::lock_guard lock(mu_);
  return statusLocked();
}

bool PageBodyStream::HasBytesAvailable() const {
  std::lock_guard lock(mu_);
  return statusLocked() == StreamStatus::Open && !pieces_.empty();
}

long PageBodyStream::Read(char* buf, size_t len) {
  std::function<void()> room;
  std::unique_lock lock(mu_);
  if (!opened_) return -1;
  // The predicate also guards against spurious wakeups.
  changed_.wait(lock, [&] { return closed_ || failed_ || ended_ || !pieces_.empty(); });
  const StreamStatus status = statusLocked();
  if (status == StreamStatus::AtEnd) return 0;
  // A failed stream gives -1 even while unread bytes remain.
  if (status != StreamStatus::Open) return -1;
  size_t copied = 0;
  while (copied < len && !pieces_.empty()) {
    const std::string& front = pieces_.front();
    const size_t take = std::min(len - copied, front.size() - offset_);
    std::memcpy(buf + copied, front.data() + offset_, take);
    copied += take;
    offset_ += take;
    if (offset_ == front.size()) {
      pieces_.pop_front();
      offset_ = 0;
    }
  }
  buffered_ -= copied;
  // The callback is taken out under the lock and run after unlocking, so it may call Write or
  // WhenRoom.
  if (room_ && buffered_ < roomLimit_) {
    room = std::move(room_);
    room_ = nullptr;
  }
  lock.unlock();
  if (room) room();
  return static_cast<long>(copied);
}

}  // namespace tolvy::toolkit
