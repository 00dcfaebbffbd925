/*
 * Fetches HTTP resources with libcurl for the test provider and turns a JSON feed into a Release.
 * transfer runs one GET on a multi handle, so that cancelling the context can wake its poll. Both
 * curl callbacks share one transferState: each chunk goes to a caller's sink, and progress goes to
 * an optional callback. Check collects the feed into a capped string and parses it with
 * ReleaseFromJSON; Download hands each chunk straight to the updater's writer.
 */
#include "tolvy/updater/testing/curl_provider.hpp"

#include <curl/curl.h>

#include <functional>
#include <stop_token>

#include "tolvy/base/base64.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::updater::testing {
namespace {

// curl's global setup runs once during static initialization; transfer refuses to start if it
// failed.
const bool curlReady = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();

// Lives on transfer's stack and is handed to both callbacks as their user pointer. dataErr keeps
// the sink's own error, which curl would otherwise report only as a write failure.
struct transferState {
  const base::Context* ctx;
  std::function<base::Error(std::string_view)> onData;
  const ProgressFunc* progress;
  base::Error dataErr;
};

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* st = static_cast<transferState*>(user);
  if (auto err = st->onData(std::string_view(data, size * count))) {
    st->dataErr = err;
    // Returning fewer bytes than were given makes curl abort the transfer.
    return 0;
  }
  return size * count;
}

int onTransfer(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* st = static_cast<transferState*>(user);
  // A nonzero return aborts the transfer; dltotal is 0 while the size is unknown.
  if (st->ctx->Done()) return 1;
  if (st->progress && *st->progress) (*st->progress)(dlnow, dltotal);
  return 0;
}

// One GET, followed through redirects, ended early when ctx is cancelled.
base::Error transfer(const base::Context& ctx, const std::string& url,
                     std::function<base::Error(std::string_view)> onData, const ProgressFunc* progress) {
  if (!curlReady) return base::NewError("curl: global init failed");
  transferState st{&ctx, std::move(onData), progress, nullptr};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // HTTP statuses of 400 and above become transfer errors instead of bodies.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &st);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onTransfer);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &st);
  curl_multi_add_handle(multi.get(), e);

  CURLcode code = CURLE_OK;
  {
    // Cancelling wakes the poll at once, also while the server sends nothing.
    std::stop_callback wake(ctx.Token(), [m = multi.get()] { curl_multi_wakeup(m); });
    int running = 1;
    while (running) {
      if (ctx.Done()) break;
      // Each round lets curl move data, then waits up to one second for socket activity or a
      // wakeup. A perform failure also ends the loop.
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (!running) break;
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    // If the loop ended before curl posted a DONE message, the result stays as aborted.
    code = CURLE_ABORTED_BY_CALLBACK;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    }
  }
  curl_multi_remove_handle(multi.get(), e);
  // Cancellation takes precedence over every other outcome, then the sink's error, then curl's
  // code. This way the caller sees the real reason instead of curl's generic abort.
  if (ctx.Done()) return ctx.Err();
  if (st.dataErr) return st.dataErr;
  if (code != CURLE_OK) {
    return base::Errorf("curl: %s: %s", curl_easy_strerror(code), errbuf[0] ? errbuf : curl_easy_strerror(code));
  }
  return nullptr;
}

base::Result<std::string> decodeBytes(const base::JSON& j, const char* key) {
  // A missing key gives empty bytes; a present but non-string value is an error; Base64 decoding
  // errors pass through.
  if (!j.contains(key)) return std::string();
  if (!j[key].is_string()) return base::Errorf("feed: %s is not a string", key);
  return base::Base64Decode(j[key].get<std::string>());
}

std::string text(const base::JSON& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

CurlProvider::CurlProvider(std::string name, std::string feedURL)
    : name_(std::move(name)), feedURL_(std::move(feedURL)) {}

base::Result<std::shared_ptr<Release>> ReleaseFromJSON(const base::JSON& j) {
  // Only a string version is required, and the other fields are read leniently. PublishedAt and
  // Provider are never read, so they stay unset.
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string()) {
    return base::NewError("feed: a release needs a version");
  }
  auto r = std::make_shared<Release>();
  r->Version = text(j, "version");
  r->Channel = text(j, "channel");
  r->Name = text(j, "name");
  r->Notes = text(j, "notes");
  if (j.contains("artifact") && j["artifact"].is_object()) {
    const auto& a = j["artifact"];
    r->Artifact.Filename = text(a, "filename");
    r->Artifact.Filetype = text(a, "filetype");
    r->Artifact.Platform = text(a, "platform");
    r->Artifact.Arch = text(a, "arch");
    if (a.contains("size") && a["size"].is_number_integer()) r->Artifact.Size = a["size"].get<std::int64_t>();
  }
  if (j.contains("verification") && j["verification"].is_object()) {
    const auto& v = j["verification"];
    auto digest = decodeBytes(v, "digest");
    if (!digest.Ok()) return digest.Err();
    auto sig = decodeBytes(v, "signature");
    if (!sig.Ok()) return sig.Err();
    r->Verification = std::make_shared<Verification>(Verification{.DigestAlgo = text(v, "digestAlgo"),
                                                                  .Digest = std::move(digest.Value()),
                                                                  .SignatureAlgo = text(v, "signatureAlgo"),
                                                                  .Signature = std::move(sig.Value())});
  }
  if (j.contains("metadata") && j["metadata"].is_object()) r->Metadata = j["metadata"];
  return r;
}

base::Result<std::shared_ptr<Release>> CurlProvider::Check(const base::Context& ctx, const CheckRequest&) {
  std::string body;
  auto err = transfer(
      ctx, feedURL_,
      [&body](std::string_view chunk) -> base::Error {
        // The check runs before appending, so the body never exceeds 1 MiB. For example, with
        // 1048000 bytes held, a 1000-byte chunk would make 1049000, so it fails.
        if (body.size() + chunk.size() > (1u << 20)) return base::NewError("feed: larger than 1 MiB");
        body.append(chunk);
        return nullptr;
      },
      nullptr);
  if (err) return err;
  // An empty or whitespace-only body means no update and gives a null release, not an error.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return std::shared_ptr<Release>{};
  auto parsed = base::json::Parse<base::JSON>(body);
  if (!parsed.Ok()) return base::Errorf("feed: %w", parsed.Err());
  return ReleaseFromJSON(parsed.Value());
}

base::Error CurlProvider::Download(const base::Context& ctx, const Release& release, Writer& w,
                                   const ProgressFunc& progress) {
  const std::string url = text(release.Metadata, "url");
  if (url.empty()) return base::NewError("download: the release has no metadata url");
  return transfer(
      ctx, url,
      [&w](std::string_view chunk) -> base::Error {
        auto [n, err] = w.Write(chunk);
        if (err) return err;
        // A partial write ends the transfer, since the rest of the chunk would be lost.
        if (n != chunk.size()) return base::NewError("download: short write");
        return nullptr;
      },
      &progress);
}

}  // namespace tolvy::updater::testing
