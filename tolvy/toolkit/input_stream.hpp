// Byte streams as the web view hands over request bodies: the page writes pieces into a stream, the
// handler of a request reads them, possibly on a worker thread, while the page is still writing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvy::toolkit {

// The native stream states, with their native numbers.
enum class StreamStatus {
  NotOpen = 0,
  Opening = 1,
  Open = 2,
  Reading = 3,
  Writing = 4,
  AtEnd = 5,
  Closed = 6,
  Error = 7,
};

// A readable stream. Every operation may be called from any thread; one reader at a time.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual void Open() = 0;
  // Ends reading; a reader waiting for bytes returns at once.
  virtual void Close() = 0;
  virtual StreamStatus Status() const = 0;
  // Whether a read would return without waiting for the writer.
  virtual bool HasBytesAvailable() const = 0;
  // Waits until at least one byte is there, the stream has ended or it is closed. Returns the number of
  // bytes read, 0 at the end, -1 on a stream error or when the stream is not open (or was closed).
  virtual long Read(char* buf, size_t len) = 0;
};

// The body stream a page fills while the request runs (a bound pair of streams, natively). The page's
// side: Write, End and Fail.
class PageBodyStream final : public InputStream {
 public:
  PageBodyStream() = default;
  // A stream that holds data and has already ended.
  explicit PageBodyStream(std::string data);

  // Appends a piece; nothing happens once the stream ended, failed or was closed.
  void Write(std::string_view piece);
  // No more pieces: a reader sees the end once it has read what is there.
  void End();
  // A stream error: the next read fails.
  void Fail();
  // The bytes written and not read yet.
  size_t Buffered() const;
  // Runs room once fewer than limit bytes are buffered, or the stream is closed: at once on the caller's
  // thread when that is so already, else on the reader's thread after the read that makes it so (or on the
  // closing thread). A writer that waits for it keeps a slow reader from falling far behind the page. A
  // later call replaces a room not run yet.
  void WhenRoom(size_t limit, std::function<void()> room);

  void Open() override;
  void Close() override;
  StreamStatus Status() const override;
  bool HasBytesAvailable() const override;
  long Read(char* buf, size_t len) override;

 private:
  StreamStatus statusLocked() const;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  size_t offset_ = 0;    // read position within pieces_.front()
  size_t buffered_ = 0;  // bytes in pieces_ from offset_ on
  size_t roomLimit_ = 0;
  std::function<void()> room_;
  bool opened_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace tolvy::toolkit
