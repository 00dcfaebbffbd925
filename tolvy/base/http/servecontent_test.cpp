/*
 * Tests ServeContent and the HTTP date helpers by building a Request, letting ServeContent write
 * into a ResponseRecorder, and comparing the status code, body and sent headers with tables of
 * expected results. Headers placed on the recorder's Header() before the call act as caller
 * presets, while SentHeader() shows what was actually sent, so the tests can check that presets
 * are kept, replaced or removed. The cases cover single and multiple byte ranges, conditional
 * request headers, caller-chosen type and length, a ReadSeeker source that returns short reads,
 * and parsing of the three date forms.
 */
#include "tolvy/base/http/servecontent.hpp"

#include <gtest/gtest.h>

#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/http/timeformat.hpp"

namespace tolvy::base::http {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

// The body is 26 bytes, so every satisfiable Content-Range ends in "/26" and the last valid index
// is 25.
constexpr std::string_view kData = "abcdefghijklmnopqrstuvwxyz";

// 2024-01-02 03:04:05.5 UTC: the half second shows that comparisons happen at whole seconds.
const system_clock::time_point kModTime =
    system_clock::time_point(std::chrono::sys_days(std::chrono::year{2024} / 1 / 2)) + 3h + 4min + 5s + 500ms;

// Uses Header.Add rather than Set, so a name given twice keeps both values.
Request makeRequest(std::string method, std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  Request r;
  r.Method = std::move(method);
  for (const auto& [k, v] : fields) r.Header.Add(k, v);
  return r;
}

TEST(ServeContentTest, RangesOverBytes) {
  struct Case {
    std::string range;
    int code;
    std::string body;
    std::string contentRange;
  };
  const Case cases[] = {
      {"", 200, std::string(kData), ""},
      {"bytes=0-4", 206, "abcde", "bytes 0-4/26"},
      {"bytes=2-", 206, "cdefghijklmnopqrstuvwxyz", "bytes 2-25/26"},
      {"bytes=-5", 206, "vwxyz", "bytes 21-25/26"},
      {"bytes=20-100", 206, "uvwxyz", "bytes 20-25/26"},
      {"bytes=-100", 206, std::string(kData), "bytes 0-25/26"},
      {"bytes= 1-2 , ", 206, "bc", "bytes 1-2/26"},
      {"bytes=30-40,26-", 416, "invalid range: failed to overlap\n", "bytes */26"},
      {"bytes=-0", 416, "invalid range: failed to overlap\n", "bytes */26"},
      {"bytes=30-,1-1", 206, "b", "bytes 1-1/26"},
      {"bytes=5-2", 416, "invalid range\n", ""},
      {"bytes=x-2", 416, "invalid range\n", ""},
      {"bytes=1", 416, "invalid range\n", ""},
      {"bytes=--1", 416, "invalid range\n", ""},
      {"items=0-1", 416, "invalid range\n", ""},
      {"bytes=0-20,5-25", 200, std::string(kData), ""},  // asks for more than there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Request r = makeRequest("GET", {{"Range", c.range}});
    ResponseRecorder w;
    // A stale preset lets the checks below see that ServeContent replaces Last-Modified on success
    // and drops it on a 416.
    w.Header().Set("Last-Modified", "stale");
    ServeContent(w, r, "letters.txt", kModTime, kData);
    EXPECT_EQ(w.Code(), c.code);
    EXPECT_EQ(w.Body(), c.body);
    EXPECT_EQ(w.SentHeader().Get("Content-Range"), c.contentRange);
    if (c.code == 416) {
      EXPECT_EQ(w.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_FALSE(w.SentHeader().Has("Last-Modified"));
      continue;
    }
    // For a 206 this is the length of the selected slice, not of the whole content.
    EXPECT_EQ(w.SentHeader().Get("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(w.SentHeader().Get("Accept-Ranges"), "bytes");
    EXPECT_EQ(w.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
    // The formatted date has no fraction, so the half second of kModTime is dropped.
    EXPECT_EQ(w.SentHeader().Get("Last-Modified"), "Tue, 02 Jan 2024 03:04:05 GMT");
  }
}

// Two ranges produce a multipart/byteranges body. The boundary is read back from Content-Type
// instead of being fixed, because the test only pins its length of 60. Each part holds the
// boundary, its own Content-Range and the type implied by the ".html" name, then the bytes. "-2"
// selects the last two bytes, 24-25, and the body ends with the boundary followed by "--".
TEST(ServeContentTest, MultipleRangesAsMultipartByteranges) {
  Request r = makeRequest("GET", {{"Range", "bytes=0-0,-2"}});
  ResponseRecorder w;
  ServeContent(w, r, "page.html", {}, kData);
  ASSERT_EQ(w.Code(), 206);
  const std::string ctype = w.SentHeader().Get("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(ctype.substr(0, prefix.size()), prefix);
  const std::string boundary = ctype.substr(prefix.size());
  EXPECT_EQ(boundary.size(), 60u);
  const std::string want = "--" + boundary +
                           "\r\nContent-Range: bytes 0-0/26\r\nContent-Type: text/html; charset=utf-8\r\n\r\na"
                           "\r\n--" + boundary +
                           "\r\nContent-Range: bytes 24-25/26\r\nContent-Type: text/html; charset=utf-8\r\n\r\nyz"
                           "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(w.Body(), want);
  // The announced length must equal the whole multipart body, so ServeContent has to know it
  // before writing any part.
  EXPECT_EQ(w.SentHeader().Get("Content-Length"), std::to_string(want.size()));
  EXPECT_FALSE(w.SentHeader().Has("Last-Modified"));  // no modification time given

  // HEAD announces the same length and sends nothing.
  Request head = makeRequest("HEAD", {{"Range", "bytes=0-0,-2"}});
  ResponseRecorder hw;
  ServeContent(hw, head, "page.html", {}, kData);
  EXPECT_EQ(hw.Code(), 206);
  // Matching the GET length shows that the length is computed without writing the parts.
  EXPECT_EQ(hw.SentHeader().Get("Content-Length"), std::to_string(want.size()));
  EXPECT_EQ(hw.Body(), "");
}

// modified, earlier and later are whole-second strings around kModTime, which sits at .5 seconds.
TEST(ServeContentTest, ConditionalRequests) {
  const std::string modified = FormatTime(kModTime);
  const std::string earlier = FormatTime(kModTime - 1s);
  const std::string later = FormatTime(kModTime + 1s);
  struct Case {
    std::string name;
    std::string method;
    std::vector<std::pair<std::string_view, std::string>> fields;
    bool etag;  // the caller set Etag "v1"
    int code;
  };
  // Worked case: for "unmodified since same second", the header says 03:04:05 while the content
  // changed at 03:04:05.5. The comparison truncates to whole seconds, so the content counts as
  // unmodified and the answer is 200 rather than 412. The table also fixes precedence: If-Match
  // decides when present and If-Unmodified-Since is then ignored. If-None-Match beats
  // If-Modified-Since, and on POST it fails with 412. If-Modified-Since applies only to GET and
  // HEAD. If-None-Match compares weakly, while If-Match and If-Range need a strong match.
  const Case cases[] = {
      {"none-match same", "GET", {{"If-None-Match", "\"v1\""}}, true, 304},
      {"none-match weak", "GET", {{"If-None-Match", "W/\"v1\""}}, true, 304},
      {"none-match list", "GET", {{"If-None-Match", "\"v2\", \"v1\""}}, true, 304},
      {"none-match star", "GET", {{"If-None-Match", "*"}}, true, 304},
      {"none-match other", "GET", {{"If-None-Match", "\"v2\""}}, true, 200},
      {"none-match on POST", "POST", {{"If-None-Match", "\"v1\""}}, true, 412},
      {"match same", "GET", {{"If-Match", "\"v1\""}}, true, 200},
      {"match star", "GET", {{"If-Match", "*"}}, true, 200},
      {"match other", "GET", {{"If-Match", "\"v2\""}}, true, 412},
      {"match weak is not strong", "GET", {{"If-Match", "W/\"v1\""}}, true, 412},
      {"match garbage", "GET", {{"If-Match", "v1"}}, true, 412},
      {"unmodified since earlier", "GET", {{"If-Unmodified-Since", earlier}}, false, 412},
      {"unmodified since same second", "GET", {{"If-Unmodified-Since", modified}}, false, 200},
      {"match wins over unmodified", "GET", {{"If-Match", "\"v1\""}, {"If-Unmodified-Since", earlier}}, true, 200},
      {"modified since same second", "GET", {{"If-Modified-Since", modified}}, false, 304},
      {"modified since later", "HEAD", {{"If-Modified-Since", later}}, false, 304},
      {"modified since earlier", "GET", {{"If-Modified-Since", earlier}}, false, 200},
      {"modified since ignored on POST", "POST", {{"If-Modified-Since", modified}}, false, 200},
      {"modified since bad date", "GET", {{"If-Modified-Since", "yesterday"}}, false, 200},
      {"none-match overrides modified", "GET", {{"If-None-Match", "\"v2\""}, {"If-Modified-Since", modified}}, true,
       200},
      {"if-range etag", "GET", {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}}, true, 206},
      {"if-range stale etag", "GET", {{"Range", "bytes=0-1"}, {"If-Range", "\"v0\""}}, true, 200},
      {"if-range date", "GET", {{"Range", "bytes=0-1"}, {"If-Range", modified}}, false, 206},
      {"if-range other date", "GET", {{"Range", "bytes=0-1"}, {"If-Range", later}}, false, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.Method = c.method;
    for (const auto& [k, v] : c.fields) r.Header.Add(k, v);
    ResponseRecorder w;
    if (c.etag) w.Header().Set("ETag", "\"v1\"");
    // A bogus preset length lets the 304 branch check that Content-Length is removed rather than
    // sent.
    w.Header().Set("Content-Length", "999");
    ServeContent(w, r, "a.css", kModTime, kData);
    EXPECT_EQ(w.Code(), c.code);
    const Header& h = w.SentHeader();
    if (c.code == 304) {
      EXPECT_EQ(w.Body(), "");
      EXPECT_FALSE(h.Has("Content-Type"));
      EXPECT_FALSE(h.Has("Content-Length"));
      EXPECT_EQ(h.Has("Last-Modified"), !c.etag);  // an entity tag makes the date redundant
    } else if (c.code == 200) {
      EXPECT_EQ(w.Body(), kData);
      EXPECT_EQ(h.Get("Content-Type"), "text/css; charset=utf-8");
    } else if (c.code == 206) {
      EXPECT_EQ(w.Body(), "ab");
    }
  }
}

// Presets decide the type and length. An explicit Content-Type is kept, and a name without an
// extension falls back to sniffing the bytes. A Content-Type with an empty value list sends no
// type at all. A preset Content-Encoding leaves Content-Length out while the body is still sent as
// given.
TEST(ServeContentTest, CallerHeadersDecideTypeAndLength) {
  Request r;
  ResponseRecorder typed;
  typed.Header().Set("Content-Type", "application/x-custom");
  ServeContent(typed, r, "a.html", {}, kData);
  EXPECT_EQ(typed.SentHeader().Get("Content-Type"), "application/x-custom");

  ResponseRecorder sniffed;
  ServeContent(sniffed, r, "noextension", {}, "<!DOCTYPE html><html>");
  EXPECT_EQ(sniffed.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");

  ResponseRecorder suppressed;
  suppressed.Header().SetValues("Content-Type", {});
  ServeContent(suppressed, r, "a.html", {}, kData);
  EXPECT_TRUE(suppressed.SentHeader().Values("Content-Type").empty());

  ResponseRecorder encoded;
  encoded.Header().Set("Content-Encoding", "gzip");
  ServeContent(encoded, r, "a.js", {}, kData);
  EXPECT_FALSE(encoded.SentHeader().Has("Content-Length"));
  EXPECT_EQ(encoded.Body(), kData);

  // Some clients send a Range with every request: empty content is still a 200.
  Request ranged = makeRequest("GET", {{"Range", "bytes=0-"}});
  ResponseRecorder empty;
  ServeContent(empty, ranged, "empty.txt", {}, "");
  // "bytes=0-" cannot overlap zero bytes, yet the expected answer is 200 with the full, empty body
  // rather than 416.
  EXPECT_EQ(empty.Code(), 200);
  EXPECT_EQ(empty.SentHeader().Get("Content-Length"), "0");
}

// A file-like source that hands out at most 3 bytes per read.
class trickleFile final : public ReadSeeker {
 public:
  // With canSeek false every Seek fails, which drives ServeContent's error path.
  explicit trickleFile(std::string data, bool canSeek = true) : data_(std::move(data)), canSeek_(canSeek) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // Hands out never more than 3 bytes or what remains, and returns 0 once the position reaches
    // the end.
    const size_t count = std::min({n, size_t{3}, data_.size() - pos_});
    data_.copy(buf, count, pos_);
    pos_ += count;
    return count;
  }
  Result<int64_t> Seek(int64_t offset, Whence whence) override {
    if (!canSeek_) return NewError("not seekable");
    const int64_t base = whence == Whence::kStart ? 0 : whence == Whence::kCurrent ? static_cast<int64_t>(pos_)
                                                                                     : static_cast<int64_t>(data_.size());
    // Positions before the start are errors, and positions past the end are clamped to the size.
    if (base + offset < 0) return NewError("negative position");
    pos_ = std::min(static_cast<size_t>(base + offset), data_.size());
    return static_cast<int64_t>(pos_);
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  bool canSeek_;
};

// The first case has no extension, so ServeContent must sniff the type from the first bytes and
// then seek back to the start. The body check shows that nothing read for sniffing was lost,
// despite the 3-byte reads. The ranged case reads "PDF-" from bytes 1-4 and "body" from bytes
// 9-12. The unseekable source yields 500 with the error text and no Last-Modified.
TEST(ServeContentTest, ReadSeekerSniffsRewindsAndServesRanges) {
  Request r;
  trickleFile file("%PDF-1.4 body of the document");
  ResponseRecorder w;
  ServeContent(w, r, "report", kModTime, file);
  EXPECT_EQ(w.Code(), 200);
  EXPECT_EQ(w.SentHeader().Get("Content-Type"), "application/pdf");
  EXPECT_EQ(w.Body(), "%PDF-1.4 body of the document");

  Request ranged = makeRequest("GET", {{"Range", "bytes=1-4,9-12"}});
  trickleFile again("%PDF-1.4 body of the document");
  ResponseRecorder multi;
  ServeContent(multi, ranged, "report.pdf", kModTime, again);
  EXPECT_EQ(multi.Code(), 206);
  EXPECT_NE(multi.Body().find("\r\n\r\nPDF-\r\n"), std::string::npos);
  EXPECT_NE(multi.Body().find("\r\n\r\nbody\r\n"), std::string::npos);
  EXPECT_EQ(multi.SentHeader().Get("Content-Length"), std::to_string(multi.Body().size()));

  trickleFile stuck("data", false);
  ResponseRecorder failed;
  ServeContent(failed, r, "x.png", kModTime, stuck);
  EXPECT_EQ(failed.Code(), 500);
  EXPECT_EQ(failed.Body(), "seeker can't seek\n");
  EXPECT_FALSE(failed.SentHeader().Has("Last-Modified"));
}

TEST(TimeFormatTest, FormatsAndParsesTheThreeForms) {
  EXPECT_EQ(FormatTime(kModTime), "Tue, 02 Jan 2024 03:04:05 GMT");
  // ParseTime yields whole seconds, so results are compared with kModTime floored to seconds.
  const system_clock::time_point whole = std::chrono::floor<std::chrono::seconds>(kModTime);
  for (std::string_view text : {"Tue, 02 Jan 2024 03:04:05 GMT", "Tuesday, 02-Jan-24 03:04:05 GMT",
                                "Tue Jan  2 03:04:05 2024"}) {
    Result<system_clock::time_point> t = ParseTime(text);
    ASSERT_TRUE(t.Ok()) << text;
    EXPECT_EQ(*t, whole) << text;
  }
  // A two-digit year of 70 in the second form is read as 1970.
  EXPECT_EQ(FormatTime(*ParseTime("Thursday, 01-Jan-70 00:00:00 GMT")), "Thu, 01 Jan 1970 00:00:00 GMT");
  // Rejected inputs: empty text, a zone other than GMT, day 32, hour 24, an ISO 8601 string and a
  // day without a leading zero.
  for (std::string_view bad : {"", "Tue, 02 Jan 2024 03:04:05 UTC", "Tue, 32 Jan 2024 03:04:05 GMT",
                               "Tue, 02 Jan 2024 24:00:00 GMT", "2024-01-02T03:04:05Z", "Tue, 2 Jan 2024 03:04:05 GMT"}) {
    EXPECT_FALSE(ParseTime(bad).Ok()) << bad;
  }
}

}  // namespace
}  // namespace tolvy::base::http
