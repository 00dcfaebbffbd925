/*
 * Turns the updater's release, artifact, verification, progress, error and meta records into JSON
 * objects, with times written as UTC text ending in "Z". Most optional fields are left out when
 * they are empty or zero. Digests and signatures are Base64-encoded. A release's JSON nests its
 * artifact through the matching overload, and its verification when one is set.
 */
#include "tolvy/updater/release.hpp"

#include <fmt/format.h>

#include "tolvy/base/base64.hpp"

namespace tolvy::updater {

// An absent time becomes the fixed zero-time string. Otherwise the date and time of day are
// printed from whole days. A nonzero fraction is printed as nine digits and then trimmed of
// trailing zeros, so 0.5 s gives ".5" and 123 ms gives ".123".
std::string FormatTime(const std::optional<std::chrono::system_clock::time_point>& t) {
  if (!t) return "0001-01-01T00:00:00Z";
  using namespace std::chrono;
  const auto ns = time_point_cast<nanoseconds>(*t);
  const auto day = floor<days>(ns);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ns - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (auto frac = hms.subseconds().count(); frac != 0) {
    std::string digits = fmt::format("{:09}", frac);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out + "Z";
}

base::JSON ToJSON(const Artifact& a) {
  base::JSON j = base::JSON::object();
  j["filename"] = a.Filename;
  if (!a.Filetype.empty()) j["filetype"] = a.Filetype;
  // A size of 0 is left out, in the same way as the empty strings around it.
  if (a.Size != 0) j["size"] = a.Size;
  if (!a.Platform.empty()) j["platform"] = a.Platform;
  if (!a.Arch.empty()) j["arch"] = a.Arch;
  return j;
}

base::JSON ToJSON(const Verification& v) {
  base::JSON j = base::JSON::object();
  if (!v.DigestAlgo.empty()) j["digestAlgo"] = v.DigestAlgo;
  // The digest and signature are raw bytes, so they are Base64-encoded to fit in JSON strings.
  if (!v.Digest.empty()) j["digest"] = base::Base64Encode(v.Digest);
  if (!v.SignatureAlgo.empty()) j["signatureAlgo"] = v.SignatureAlgo;
  if (!v.Signature.empty()) j["signature"] = base::Base64Encode(v.Signature);
  return j;
}

base::JSON ToJSON(const Release& r) {
  base::JSON j = base::JSON::object();
  j["version"] = r.Version;
  if (!r.Channel.empty()) j["channel"] = r.Channel;
  if (!r.Name.empty()) j["name"] = r.Name;
  if (!r.Notes.empty()) j["notes"] = r.Notes;
  // publishedAt is always written, as the zero time when it is unset.
  j["publishedAt"] = FormatTime(r.PublishedAt);
  j["artifact"] = ToJSON(r.Artifact);
  if (r.Verification) j["verification"] = ToJSON(*r.Verification);
  // Metadata is copied only when it is neither null nor empty.
  if (!r.Metadata.empty() && !r.Metadata.is_null()) j["metadata"] = r.Metadata;
  if (!r.Provider.empty()) j["provider"] = r.Provider;
  return j;
}

base::JSON ToJSON(const Progress& p) {
  base::JSON j = base::JSON::object();
  // Written, total and rate are always present, even when they are zero.
  j["written"] = p.Written;
  j["total"] = p.Total;
  j["rate"] = p.Rate;
  if (!p.Provider.empty()) j["provider"] = p.Provider;
  return j;
}

base::JSON ToJSON(const ErrorInfo& e) {
  base::JSON j = base::JSON::object();
  j["stage"] = e.Stage;
  j["message"] = e.Message;
  if (!e.Provider.empty()) j["provider"] = e.Provider;
  return j;
}

base::JSON ToJSON(const Meta& m) {
  base::JSON j = base::JSON::object();
  j["currentVersion"] = m.CurrentVersion;
  if (!m.SkippedVersion.empty()) j["skippedVersion"] = m.SkippedVersion;
  return j;
}

}  // namespace tolvy::updater
