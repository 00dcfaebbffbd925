/*
 * Implements ServeContent over two sources, a string_view in memory and a ReadSeeker stream, both
 * behind the source interface whose read position is shared state. serveContent sets
 * Last-Modified, lets checkPreconditions answer 412 or 304 or pass on the Range still in force,
 * and picks Content-Type from the caller, the extension table or a sniff. It then parses the
 * ranges and computes the exact body length, including any multipart framing, before WriteHeader;
 * only after that are bytes copied. prefix leaves the position at the start, and a seek comes
 * before every copy, so these steps may run in this order.
 */
#include "tolvy/base/http/servecontent.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/http/sniff.hpp"
#include "tolvy/base/http/timeformat.hpp"
#include "tolvy/base/path.hpp"

namespace tolvy::base::http {
namespace {

using std::chrono::system_clock;

// The content behind ServeContent: a size, a read position, and copying from it into the reply.
class source {
 public:
  virtual ~source() = default;
  virtual Result<int64_t> size() = 0;
  // Up to n leading bytes, for sniffing; leaves the position at the start.
  virtual Result<std::string> prefix(size_t n) = 0;
  virtual base::Error seek(int64_t offset) = 0;
  // Writes up to n bytes from the position; stops early when the content or the writer fails.
  virtual void copy(ResponseWriter& w, int64_t n) = 0;
};

// Allocated once and never destroyed, so the returned reference stays valid even during static
// destruction.
const base::Error& errSeeker() {
  static const auto* err = new base::Error(NewError("seeker can't seek"));
  return *err;
}

class memorySource final : public source {
 public:
  // Keeps only a view: data must outlive the source.
  explicit memorySource(std::string_view data) : data_(data) {}
  Result<int64_t> size() override { return static_cast<int64_t>(data_.size()); }
  Result<std::string> prefix(size_t n) override { return std::string(data_.substr(0, n)); }
  base::Error seek(int64_t offset) override {
    if (offset < 0) return errSeeker();
    // An offset past the end clamps to the size, so a later copy writes nothing.
    pos_ = std::min(static_cast<size_t>(offset), data_.size());
    return nullptr;
  }
  void copy(ResponseWriter& w, int64_t n) override {
    // substr clamps n to the bytes left after pos_; the result of the write is ignored.
    const std::string_view part = data_.substr(pos_, static_cast<size_t>(n));
    pos_ += part.size();
    if (!part.empty()) (void)w.Write(part);
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

class seekerSource final : public source {
 public:
  explicit seekerSource(ReadSeeker& content) : content_(content) {}
  Result<int64_t> size() override {
    Result<int64_t> end = content_.Seek(0, ReadSeeker::Whence::kEnd);
    // Size is found by seeking to the end and back to the start; either failure is reported as
    // errSeeker rather than the stream's own error.
    if (!end || !content_.Seek(0, ReadSeeker::Whence::kStart)) return errSeeker();
    return *end;
  }
  Result<std::string> prefix(size_t n) override {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      Result<size_t> r = content_.Read(out.data() + got, n - got);
      if (!r || *r == 0) break;  // a short or failed read only makes the sniff shorter
      got += *r;
    }
    out.resize(got);
    if (!content_.Seek(0, ReadSeeker::Whence::kStart)) return errSeeker();
    return out;
  }
  base::Error seek(int64_t offset) override {
    Result<int64_t> r = content_.Seek(offset, ReadSeeker::Whence::kStart);
    return r ? base::Error() : r.Err();
  }
  void copy(ResponseWriter& w, int64_t n) override {
    constexpr size_t kChunk = 32 * 1024;
    // The buffer holds at most one 32 KiB chunk. A read error, the end of the stream or a failed
    // write stops early, so fewer bytes than Content-Length may go out.
    std::string buf(static_cast<size_t>(std::min<int64_t>(n, kChunk)), '\0');
    while (n > 0) {
      Result<size_t> r = content_.Read(buf.data(), static_cast<size_t>(std::min<int64_t>(n, kChunk)));
      if (!r || *r == 0) return;
      if (!w.Write(std::string_view(buf.data(), *r))) return;
      n -= static_cast<int64_t>(*r);
    }
  }

 private:
  ReadSeeker& content_;
};

// kNone means the header is absent or unusable and the next condition decides; kTrue and kFalse
// mean it was evaluated.
enum class cond { kNone, kTrue, kFalse };

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// An entity tag (W/"x" or "x") at the start of s, and the text after it; empty when there is none.
std::pair<std::string_view, std::string_view> scanETag(std::string_view s) {
  s = trimSpace(s);
  size_t start = s.substr(0, 2) == "W/" ? 2 : 0;
  // Needs an opening quote plus at least one more byte after an optional W/; "W/" alone or a lone
  // quote gives no tag.
  if (s.size() - start < 2 || s[start] != '"') return {};
  for (size_t i = start + 1; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Allowed tag bytes are 0x21, 0x23 to 0x7E and 0x80 upward. The first quote closes the tag,
    // and any other byte (a space, a control) makes it invalid. Example: W/"a1", "b" yields W/"a1"
    // and the rest , "b".
    if (c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80) continue;
    if (c == '"') return {s.substr(0, i + 1), s.substr(i + 1)};
    return {};
  }
  return {};
}

// Strong comparison requires identical tags that are not weak, so W/"x" never strongly matches
// even itself.
bool etagStrongMatch(std::string_view a, std::string_view b) { return a == b && !a.empty() && a[0] == '"'; }

bool etagWeakMatch(std::string_view a, std::string_view b) {
  // Weak comparison ignores the W/ on both sides, so W/"x" matches "x".
  if (a.substr(0, 2) == "W/") a.remove_prefix(2);
  if (b.substr(0, 2) == "W/") b.remove_prefix(2);
  return a == b;
}

// Walks a comma-separated list of entity tags: "*" or a tag accepted by match gives onMatch.
template <typename Match>
cond scanETagList(std::string_view list, Match match, cond onMatch, cond otherwise) {
  for (;;) {
    list = trimSpace(list);
    if (list.empty()) break;
    if (list[0] == ',') {
      list.remove_prefix(1);
      continue;
    }
    // A "*" matches without looking at the tag, even when the writer has no Etag.
    if (list[0] == '*') return onMatch;
    auto [etag, rest] = scanETag(list);
    // A malformed tag ends the scan with otherwise, whatever follows it.
    if (etag.empty()) break;
    if (match(etag)) return onMatch;
    list = rest;
  }
  return otherwise;
}

bool isZeroTime(system_clock::time_point t) { return t == system_clock::time_point{}; }

system_clock::time_point truncateSeconds(system_clock::time_point t) {
  // HTTP dates have one-second resolution. A modtime of 10:00:00.7 compared with a header of
  // 10:00:00 would otherwise count as later.
  return std::chrono::floor<std::chrono::seconds>(t);
}

bool getOrHead(const Request& r) { return r.Method == "GET" || r.Method == "HEAD"; }

cond checkIfMatch(ResponseWriter& w, const Request& r) {
  const std::string& im = r.Header.Get("If-Match");
  if (im.empty()) return cond::kNone;
  const std::string etag = w.Header().Get("Etag");
  // A writer without an Etag strongly matches no tag, so any list other than "*" gives kFalse.
  return scanETagList(im, [&](std::string_view e) { return etagStrongMatch(e, etag); }, cond::kTrue, cond::kFalse);
}

cond checkIfUnmodifiedSince(const Request& r, system_clock::time_point modtime) {
  const std::string& ius = r.Header.Get("If-Unmodified-Since");
  if (ius.empty() || isZeroTime(modtime)) return cond::kNone;
  Result<system_clock::time_point> t = ParseTime(ius);
  // An unparsable date is ignored, not treated as a failed condition.
  if (!t) return cond::kNone;
  return truncateSeconds(modtime) <= *t ? cond::kTrue : cond::kFalse;
}

cond checkIfNoneMatch(ResponseWriter& w, const Request& r) {
  const std::string& inm = r.Header.Get("If-None-Match");
  if (inm.empty()) return cond::kNone;
  const std::string etag = w.Header().Get("Etag");
  // A matching tag makes the condition false, because the client's copy is current; no match makes
  // it true.
  return scanETagList(inm, [&](std::string_view e) { return etagWeakMatch(e, etag); }, cond::kFalse, cond::kTrue);
}

cond checkIfModifiedSince(const Request& r, system_clock::time_point modtime) {
  // Only GET and HEAD use If-Modified-Since. A modtime at or before the date means not modified,
  // which is kFalse.
  if (!getOrHead(r)) return cond::kNone;
  const std::string& ims = r.Header.Get("If-Modified-Since");
  if (ims.empty() || isZeroTime(modtime)) return cond::kNone;
  Result<system_clock::time_point> t = ParseTime(ims);
  if (!t) return cond::kNone;
  return truncateSeconds(modtime) <= *t ? cond::kFalse : cond::kTrue;
}

// If-Range holds an entity tag (strong comparison) or a date that must equal modtime to the second.
cond checkIfRange(ResponseWriter& w, const Request& r, system_clock::time_point modtime) {
  if (!getOrHead(r)) return cond::kNone;
  const std::string& ir = r.Header.Get("If-Range");
  if (ir.empty()) return cond::kNone;
  if (auto [etag, rest] = scanETag(ir); !etag.empty()) {
    return etagStrongMatch(etag, w.Header().Get("Etag")) ? cond::kTrue : cond::kFalse;
  }
  // Without a known modtime a date can't validate anything, so the range is dropped.
  if (isZeroTime(modtime)) return cond::kFalse;
  Result<system_clock::time_point> t = ParseTime(ir);
  if (!t) return cond::kFalse;
  // Unlike the other date checks, this one needs equality to the second, not at-or-before.
  return truncateSeconds(*t) == truncateSeconds(modtime) ? cond::kTrue : cond::kFalse;
}

void writeNotModified(ResponseWriter& w) {
  // A 304 carries no representation metadata except what guides caches.
  http::Header& h = w.Header();
  h.Del("Content-Type");
  h.Del("Content-Length");
  h.Del("Content-Encoding");
  // Last-Modified is removed only when an Etag is there to validate with.
  if (!h.Get("Etag").empty()) h.Del("Last-Modified");
  w.WriteHeader(kStatusNotModified);
}

// RFC 7232 section 6: the order in which the conditions are evaluated. Returns whether the reply is done,
// and otherwise the Range header still in force.
std::pair<bool, std::string> checkPreconditions(ResponseWriter& w, const Request& r,
                                                system_clock::time_point modtime) {
  cond ch = checkIfMatch(w, r);
  // If-Unmodified-Since counts only when If-Match is absent.
  if (ch == cond::kNone) ch = checkIfUnmodifiedSince(r, modtime);
  if (ch == cond::kFalse) {
    w.WriteHeader(kStatusPreconditionFailed);
    return {true, {}};
  }
  switch (checkIfNoneMatch(w, r)) {
    case cond::kFalse:
      // A matched If-None-Match gives 304 for GET and HEAD but 412 for any other method.
      if (getOrHead(r)) {
        writeNotModified(w);
      } else {
        w.WriteHeader(kStatusPreconditionFailed);
      }
      return {true, {}};
    case cond::kNone:
      // If-Modified-Since is consulted only when If-None-Match is absent; a kTrue from
      // If-None-Match skips it.
      if (checkIfModifiedSince(r, modtime) == cond::kFalse) {
        writeNotModified(w);
        return {true, {}};
      }
      break;
    case cond::kTrue:
      break;
  }
  std::string range = r.Header.Get("Range");
  // A failed If-Range means the client's partial copy is stale: the Range is dropped and the full
  // content follows with 200.
  if (!range.empty() && checkIfRange(w, r, modtime) == cond::kFalse) range.clear();
  return {false, std::move(range)};
}

// An error reply must not carry the validators and caching rules of the content it replaces.
void serveError(ResponseWriter& w, std::string_view text, int code) {
  http::Header& h = w.Header();
  for (std::string_view key : {"Cache-Control", "Content-Encoding", "Etag", "Last-Modified"}) h.Del(key);
  Error(w, text, code);
}

struct byteRange {
  int64_t start = 0;
  int64_t length = 0;
  std::string contentRange(int64_t size) const {
    // The end is inclusive: start 0, length 500, size 1000 gives "bytes 0-499/1000".
    return fmt::format("bytes {}-{}/{}", start, start + length - 1, size);
  }
};

bool parseInt(std::string_view s, int64_t& out) {
  // Signs are refused before from_chars runs. It must consume the whole text, and a number beyond
  // int64_t fails.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

struct rangeParse {
  std::vector<byteRange> ranges;
  std::string_view error;  // empty when the header parsed
  bool noOverlap = false;
};

rangeParse parseRange(std::string_view header, int64_t size) {
  rangeParse out;
  // With no Range header there are no ranges and no error, so the whole content is served.
  if (header.empty()) return out;
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) {
    out.error = "invalid range";
    return out;
  }
  std::string_view list = header.substr(kPrefix.size());
  bool skipped = false;
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view spec = trimSpace(list.substr(0, comma));
    if (!spec.empty()) {
      const size_t dash = spec.find('-');
      // A malformed spec discards every range parsed so far and leaves noOverlap false, which
      // gives a plain 416.
      if (dash == std::string_view::npos) return {{}, "invalid range"};
      const std::string_view first = trimSpace(spec.substr(0, dash));
      const std::string_view last = trimSpace(spec.substr(dash + 1));
      byteRange r;
      int64_t n = 0;
      if (first.empty()) {
        // "-n": the last n bytes.
        if (!parseInt(last, n)) return {{}, "invalid range"};
        // With size 1000, "-200" gives start 800, length 200; "-5000" clamps to the whole content,
        // start 0.
        n = std::min(n, size);
        r.start = size - n;
        r.length = n;
        // A suffix of zero bytes selects nothing.
        if (n == 0) skipped = true;
      } else {
        if (!parseInt(first, n)) return {{}, "invalid range"};
        // With size 1000, "1000-" or "1500-2000" start at or past the end and add nothing.
        if (n >= size) {
          skipped = true;  // starts past the end: does not overlap
        } else {
          r.start = n;
          if (last.empty()) {
            // With size 1000, "500-" gives start 500, length 500.
            r.length = size - r.start;
          } else {
            int64_t end = 0;
            // A last before the first is malformed. A last past the end clamps: "900-2000" on size
            // 1000 gives length 100.
            if (!parseInt(last, end) || r.start > end) return {{}, "invalid range"};
            end = std::min(end, size - 1);
            r.length = end - r.start + 1;
          }
        }
      }
      // Ranges of zero length, such as a suffix of zero, are left out.
      if (r.length > 0) out.ranges.push_back(r);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // The range is unsatisfiable only when some spec was skipped and none remained. "bytes=" alone
  // gives no ranges and no error, so the whole content is sent.
  if (skipped && out.ranges.empty()) {
    out.noOverlap = true;
    out.error = "invalid range: failed to overlap";
  }
  return out;
}

std::string randomBoundary() {
  // One generator per thread, seeded once; the boundary is 30 random bytes written as 60 hex
  // digits.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  out.reserve(60);
  for (int i = 0; i < 30; ++i) out += fmt::format("{:02x}", static_cast<unsigned>(rng() & 0xff));
  return out;
}

// TypeByExtension's built-in table: the types every platform agrees on.
std::string_view typeByExtension(std::string_view name) {
  // The extension is lowercased, so "INDEX.HTML" matches ".html"; a name without an extension gets
  // no type here.
  const std::string ext = ToLowerASCII(PathExt(name));
  if (ext.empty()) return {};
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".xml", "text/xml; charset=utf-8"},
  };
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return {};
}

void serveContent(ResponseWriter& w, Request& r, std::string_view name, system_clock::time_point modtime,
                  source& content) {
  // Set before the preconditions so a 304 can carry it, unless an Etag takes its place.
  if (!isZeroTime(modtime)) w.Header().Set("Last-Modified", FormatTime(modtime));
  auto [done, rangeHeader] = checkPreconditions(w, r, modtime);
  if (done) return;

  int code = kStatusOK;
  std::string ctype;
  // Has is true for a name with an empty value list, so such a caller gets no sniffed type and
  // ctype stays empty.
  if (!w.Header().Has("Content-Type")) {
    ctype = typeByExtension(name);
    if (ctype.empty()) {
      // The sniff reads at most kSniffLen bytes and leaves the position at the start.
      Result<std::string> head = content.prefix(kSniffLen);
      if (!head) return serveError(w, head.Err().Message(), kStatusInternalServerError);
      ctype = DetectContentType(*head);
    }
    w.Header().Set("Content-Type", ctype);
  } else {
    ctype = w.Header().Get("Content-Type");
  }

  Result<int64_t> size = content.size();
  if (!size) return serveError(w, size.Err().Message(), kStatusInternalServerError);
  if (*size < 0) return serveError(w, "negative content size computed", kStatusInternalServerError);

  rangeParse parsed = parseRange(rangeHeader, *size);
  // An unsatisfiable range on empty content is dropped, so the reply is a plain 200 with length 0.
  if (parsed.noOverlap && *size == 0) {
    // Some clients send a Range with every request; for empty content that is no reason to fail.
    parsed = {};
  }
  if (!parsed.error.empty()) {
    // Only a non-overlapping range reports the size in Content-Range; a malformed one gets none.
    if (parsed.noOverlap) w.Header().Set("Content-Range", fmt::format("bytes */{}", *size));
    return serveError(w, parsed.error, kStatusRequestedRangeNotSatisfiable);
  }
  std::vector<byteRange>& ranges = parsed.ranges;
  // More bytes asked than the content has: an attack or a confused client; send the whole content.
  int64_t total = 0;
  for (const byteRange& ra : ranges) {
    total += ra.length;  // each length is at most size, so this stops before it could overflow
    // Size 100 with "bytes=0-99,0-99": the total of 200 exceeds 100, so all ranges are cleared and
    // the full content is sent with 200.
    if (total > *size) {
      ranges.clear();
      break;
    }
  }

  int64_t sendSize = *size;
  std::string boundary;
  std::vector<std::string> partHeaders;
  if (ranges.size() == 1) {
    if (base::Error err = content.seek(ranges[0].start)) {
      return serveError(w, err.Message(), kStatusRequestedRangeNotSatisfiable);
    }
    sendSize = ranges[0].length;
    code = kStatusPartialContent;
    w.Header().Set("Content-Range", ranges[0].contentRange(*size));
  } else if (ranges.size() > 1) {
    boundary = randomBoundary();
    sendSize = 0;
    for (const byteRange& ra : ranges) {
      // The framing of a multipart body: each part's delimiter and headers, and the closing delimiter.
      std::string head = partHeaders.empty() ? "--" : "\r\n--";
      // The first part's delimiter has no leading CRLF; each later one also ends the previous
      // part's bytes.
      head += boundary;
      head += "\r\nContent-Range: " + ra.contentRange(*size) + "\r\nContent-Type: " + ctype + "\r\n\r\n";
      // Counting framing and range bytes here gives the exact Content-Length before any part is
      // written. Example: two ranges of 10 bytes add 20 to the sizes of the three framing strings.
      sendSize += static_cast<int64_t>(head.size()) + ra.length;
      partHeaders.push_back(std::move(head));
    }
    partHeaders.push_back("\r\n--" + boundary + "--\r\n");
    sendSize += static_cast<int64_t>(partHeaders.back().size());
    code = kStatusPartialContent;
    // Replaces the content's own type, which each part carries in its own headers instead.
    w.Header().Set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  }

  w.Header().Set("Accept-Ranges", "bytes");
  // A caller that encodes the bytes on the fly (Content-Encoding) makes the length unknown; a range reply
  // is wrong in that case anyway, so it keeps its length.
  if (w.Header().Get("Content-Encoding").empty() || code == kStatusPartialContent) {
    w.Header().Set("Content-Length", std::to_string(sendSize));
  }
  w.WriteHeader(code);
  // HEAD gets the same headers and length as GET, with no body.
  if (r.Method == "HEAD") return;

  if (partHeaders.empty()) {
    // The whole content is rewound first; a failed seek here can only end the reply short, after
    // the headers were sent.
    if (ranges.empty() && content.seek(0)) return;
    content.copy(w, sendSize);
    return;
  }
  // Each part writes its framing, seeks to its range and copies it. A failed write or seek stops
  // the reply before the closing delimiter.
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (!w.Write(partHeaders[i])) return;
    if (content.seek(ranges[i].start)) return;
    content.copy(w, ranges[i].length);
  }
  (void)w.Write(partHeaders.back());
}

}  // namespace

void ServeContent(ResponseWriter& w, Request& r, std::string_view name, system_clock::time_point modtime,
                  ReadSeeker& content) {
  seekerSource src(content);
  serveContent(w, r, name, modtime, src);
}

void ServeContent(ResponseWriter& w, Request& r, std::string_view name, system_clock::time_point modtime,
                  std::string_view data) {
  memorySource src(data);
  serveContent(w, r, name, modtime, src);
}

}  // namespace tolvy::base::http
