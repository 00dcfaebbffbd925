/*
 * Guesses a MIME type from the first bytes of content by walking kSignatures in order and
 * returning the type of the first entry that matches. DetectContentType cuts the input to
 * kSniffLen bytes and also computes a view with leading whitespace removed. Each Kind selects a
 * matcher and which of the two views it sees, so HTML, XML and text signatures tolerate leading
 * whitespace while binary ones must start at byte 0. The last table entry catches anything that
 * passes the text test, and only data that fails it falls through to "application/octet-stream".
 * SniffContentTypeIfAbsent applies the result to a header unless the caller already chose one.
 */
#include "tolvy/base/http/sniff.hpp"

#include <cstdint>
#include <string>

namespace tolvy::base::http {
namespace {

constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";
constexpr std::string_view kHTML = "text/html; charset=utf-8";

// These are the bytes skipped before the HTML, XML and text checks: tab, LF, form feed, CR and
// space.
bool isWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }
bool isTagEnd(unsigned char c) { return c == ' ' || c == '>'; }

// Selects both the matcher and whether it sees the raw or the whitespace-trimmed data.
enum class Kind { kExact, kMasked, kMaskedSkipWS, kHTML, kMP4, kText };

struct Signature {
  Kind kind;
  // For kMasked, each masked data byte is compared with this, so pattern bytes under a zero mask
  // byte must themselves be zero.
  std::string_view pattern;
  std::string_view mask;  // kMasked: same length as pattern
  std::string_view type;
};

// Takes the length from the array size minus the terminator, so embedded zero bytes stay in the
// view instead of ending it.
template <size_t N>
constexpr std::string_view bytes(const char (&s)[N]) {
  return std::string_view(s, N - 1);
}

// Order matters: the first signature that matches decides.
constexpr Signature kSignatures[] = {
    {Kind::kHTML, "<!DOCTYPE HTML", {}, kHTML},
    {Kind::kHTML, "<HTML", {}, kHTML},
    {Kind::kHTML, "<HEAD", {}, kHTML},
    {Kind::kHTML, "<SCRIPT", {}, kHTML},
    {Kind::kHTML, "<IFRAME", {}, kHTML},
    {Kind::kHTML, "<H1", {}, kHTML},
    {Kind::kHTML, "<DIV", {}, kHTML},
    {Kind::kHTML, "<FONT", {}, kHTML},
    {Kind::kHTML, "<TABLE", {}, kHTML},
    {Kind::kHTML, "<A", {}, kHTML},
    {Kind::kHTML, "<STYLE", {}, kHTML},
    {Kind::kHTML, "<TITLE", {}, kHTML},
    {Kind::kHTML, "<B", {}, kHTML},
    {Kind::kHTML, "<BODY", {}, kHTML},
    {Kind::kHTML, "<BR", {}, kHTML},
    {Kind::kHTML, "<P", {}, kHTML},
    {Kind::kHTML, "<!--", {}, kHTML},
    {Kind::kMaskedSkipWS, "<?xml", bytes("\xFF\xFF\xFF\xFF\xFF"), "text/xml; charset=utf-8"},
    {Kind::kExact, "%PDF-", {}, "application/pdf"},
    {Kind::kExact, "%!PS-Adobe-", {}, "application/postscript"},

    // Byte order marks.
    {Kind::kMasked, bytes("\xFE\xFF\x00\x00"), bytes("\xFF\xFF\x00\x00"), "text/plain; charset=utf-16be"},
    {Kind::kMasked, bytes("\xFF\xFE\x00\x00"), bytes("\xFF\xFF\x00\x00"), "text/plain; charset=utf-16le"},
    {Kind::kMasked, bytes("\xEF\xBB\xBF\x00"), bytes("\xFF\xFF\xFF\x00"), kTextPlain},

    // Images.
    {Kind::kExact, bytes("\x00\x00\x01\x00"), {}, "image/x-icon"},
    {Kind::kExact, bytes("\x00\x00\x02\x00"), {}, "image/x-icon"},
    {Kind::kExact, "BM", {}, "image/bmp"},
    {Kind::kExact, "GIF87a", {}, "image/gif"},
    {Kind::kExact, "GIF89a", {}, "image/gif"},
    {Kind::kMasked, bytes("RIFF\x00\x00\x00\x00WEBPVP"), bytes("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"),
     "image/webp"},
    {Kind::kExact, bytes("\x89PNG\x0D\x0A\x1A\x0A"), {}, "image/png"},
    {Kind::kExact, bytes("\xFF\xD8\xFF"), {}, "image/jpeg"},

    // Audio and video, in the standard's order.
    {Kind::kMasked, ".snd", bytes("\xFF\xFF\xFF\xFF"), "audio/basic"},
    {Kind::kMasked, bytes("FORM\x00\x00\x00\x00" "AIFF"), bytes("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "audio/aiff"},
    {Kind::kMasked, "ID3", bytes("\xFF\xFF\xFF"), "audio/mpeg"},
    {Kind::kMasked, bytes("OggS\x00"), bytes("\xFF\xFF\xFF\xFF\xFF"), "application/ogg"},
    {Kind::kMasked, bytes("MThd\x00\x00\x00\x06"), bytes("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), "audio/midi"},
    {Kind::kMasked, bytes("RIFF\x00\x00\x00\x00" "AVI "), bytes("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "video/avi"},
    {Kind::kMasked, bytes("RIFF\x00\x00\x00\x00WAVE"), bytes("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "audio/wave"},
    {Kind::kMP4, {}, {}, "video/mp4"},
    {Kind::kExact, bytes("\x1A\x45\xDF\xA3"), {}, "video/webm"},

    // Fonts: an embedded OpenType font has "LP" after 34 bytes of anything.
    {Kind::kMasked,
     bytes("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"),
     bytes("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"),
     "application/vnd.ms-fontobject"},
    {Kind::kExact, bytes("\x00\x01\x00\x00"), {}, "font/ttf"},
    {Kind::kExact, "OTTO", {}, "font/otf"},
    {Kind::kExact, "ttcf", {}, "font/collection"},
    {Kind::kExact, "wOFF", {}, "font/woff"},
    {Kind::kExact, "wOF2", {}, "font/woff2"},

    // Archives. RAR follows its maker's signatures, which the standard's table gets wrong.
    {Kind::kExact, bytes("\x1F\x8B\x08"), {}, "application/x-gzip"},
    {Kind::kExact, bytes("PK\x03\x04"), {}, "application/zip"},
    {Kind::kExact, bytes("Rar!\x1A\x07\x00"), {}, "application/x-rar-compressed"},
    {Kind::kExact, bytes("Rar!\x1A\x07\x01\x00"), {}, "application/x-rar-compressed"},

    {Kind::kExact, bytes("\x00\x61\x73\x6D"), {}, "application/wasm"},

    {Kind::kText, {}, {}, kTextPlain},
};

// Data shorter than the pattern never matches. A zero mask byte accepts any value, as in the RIFF
// entries, where the four length bytes are ignored.
bool matchMasked(std::string_view data, const Signature& sig) {
  if (data.size() < sig.pattern.size()) return false;
  for (size_t i = 0; i < sig.pattern.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(sig.mask[i])) !=
        static_cast<unsigned char>(sig.pattern[i])) {
      return false;
    }
  }
  return true;
}

// The tag name compares without case and must be followed by a space or '>'.
bool matchHTML(std::string_view data, std::string_view tag) {
  // One byte past the tag is needed for the terminator, so "<html" alone fails.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    unsigned char d = static_cast<unsigned char>(data[i]);
    const unsigned char t = static_cast<unsigned char>(tag[i]);
    // Clearing 0x20 turns ASCII lowercase into uppercase, e.g. 'h' (0x68) becomes 'H' (0x48). It
    // is applied only where the tag byte is a letter, so '<' and '!' must match exactly.
    if (t >= 'A' && t <= 'Z') d &= 0xDF;
    if (d != t) return false;
  }
  return isTagEnd(static_cast<unsigned char>(data[tag.size()]));
}

// The caller must ensure at least four bytes.
uint32_t bigEndian32(std::string_view d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[2])) << 8 | static_cast<unsigned char>(d[3]);
}

// An ISO base media file whose "ftyp" box names an "mp4" brand (major or compatible).
bool matchMP4(std::string_view data) {
  // Twelve bytes hold the box size, "ftyp" and the major brand.
  if (data.size() < 12) return false;
  const uint32_t boxSize = bigEndian32(data);
  // The whole box must lie within the sniffed bytes, and its size must be a multiple of 4.
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  // Brands sit at 4-byte steps from offset 8, so a box size of 24 checks offsets 8, 16 and 20.
  // Only three bytes are compared, so "mp41" and "mp42" both match.
  for (size_t st = 8; st < boxSize; st += 4) {
    if (st == 12) continue;  // the minor version, not a brand
    if (data.substr(st, 3) == "mp4") return true;
  }
  return false;
}

// Text unless a byte that never appears in text shows up.
bool matchText(std::string_view data) {
  for (unsigned char b : data) {
    // Tab, LF, form feed, CR, ESC and every byte from 0x20 up, including non-ASCII bytes, count as
    // text.
    if (b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F)) return false;
  }
  return true;
}

}  // namespace

std::string_view DetectContentType(std::string_view data) noexcept {
  data = data.substr(0, kSniffLen);
  size_t firstNonWS = 0;
  while (firstNonWS < data.size() && isWS(static_cast<unsigned char>(data[firstNonWS]))) ++firstNonWS;
  // Only the HTML, whitespace-skipping masked and text kinds look at this view.
  const std::string_view trimmed = data.substr(firstNonWS);
  for (const Signature& sig : kSignatures) {
    bool match = false;
    switch (sig.kind) {
      // A short input yields a shorter substring, which cannot equal the pattern, so truncated
      // signatures fail.
      case Kind::kExact: match = data.substr(0, sig.pattern.size()) == sig.pattern; break;
      case Kind::kMasked: match = matchMasked(data, sig); break;
      case Kind::kMaskedSkipWS: match = matchMasked(trimmed, sig); break;
      case Kind::kHTML: match = matchHTML(trimmed, sig.pattern); break;
      case Kind::kMP4: match = matchMP4(data); break;
      // Empty data has no disallowed byte and so comes out as text/plain.
      case Kind::kText: match = matchText(trimmed); break;
    }
    if (match) return sig.type;
  }
  return "application/octet-stream";
}

bool SniffContentTypeIfAbsent(Header& h, std::string_view firstBytes) {
  // Has is true even for an empty value list, which is how a caller suppresses sniffing.
  if (h.Has("Content-Type") || !h.Get("Transfer-Encoding").empty()) return false;
  h.Set("Content-Type", std::string(DetectContentType(firstBytes)));
  return true;
}

}  // namespace tolvy::base::http
