/*
 * A slog handler that writes each record as one line: time, three-letter level, message, then
 * attributes as key=value, with optional ANSI colours around each part. WithAttrs and WithGroup
 * return changed copies. Attributes are formatted into preformatted_ at once, while groups only
 * prefix keys that are formatted later. The copies share the writer and one mutex, so writes from
 * related loggers do not interleave.
 */
#include "tolvy/internal/tint/tint.hpp"

#include <mutex>
#include <vector>

#include "tolvy/base/slog/timeformat.hpp"

namespace tolvy::internal::tint {
namespace {

using base::slog::Attr;
using base::slog::Level;
using base::slog::Record;

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kGrey = "\x1b[38;5;245m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kBrightWhite = "\x1b[97m";

class handler final : public base::slog::Handler {
 public:
  handler(std::shared_ptr<base::slog::Writer> w, Options opts)
      : mu_(std::make_shared<std::mutex>()),
        w_(std::move(w)),
        opts_(std::move(opts)),
        timeFormat_(opts_.TimeFormat.empty() ? kDefaultTimeFormat : opts_.TimeFormat) {}

  bool Enabled(Level level) const override { return level >= opts_.Level.Get(); }

  base::Error Handle(const Record& r) const override {
    std::string buf;
    buf.reserve(96 + preformatted_.size());
    // A zero time point means the record has no time, so the line starts with the level.
    if (r.Time != base::slog::TimePoint{}) {
      colored(buf, kGrey, [&] { base::slog::AppendTime(buf, r.Time, timeFormat_); });
      buf += ' ';
    }
    appendLevel(buf, r.Level);
    buf += ' ';
    colored(buf, kBrightWhite, [&] { buf += r.Message; });
    if (!preformatted_.empty()) {
      buf += ' ';
      buf += preformatted_;
    }
    // The record's own attributes follow the preformatted ones, each after a space.
    for (const Attr& a : r.Attrs) {
      buf += ' ';
      appendAttr(buf, a);
    }
    buf += '\n';
    // The line is built without the lock; only the write holds it.
    std::lock_guard lock(*mu_);
    return w_->Write(buf);
  }

  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<Attr> attrs) const override {
    auto h = std::make_shared<handler>(*this);
    for (const Attr& a : attrs) {
      // Each attribute brings its own leading space, and Handle adds one more before the block, so
      // a line shows two spaces, as in "INF with  a=1".
      h->preformatted_ += ' ';
      appendAttr(h->preformatted_, a);
    }
    return h;
  }

  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view name) const override {
    auto h = std::make_shared<handler>(*this);
    // Groups added later do not reach attributes already preformatted: With("a") under group g and
    // then group h give "g.a=1 g.h.k=2".
    h->groups_.emplace_back(name);
    return h;
  }

 private:
  template <typename F>
  void colored(std::string& buf, std::string_view color, F&& body) const {
    if (!opts_.NoColor) buf += color;
    body();
    if (!opts_.NoColor) buf += kReset;
  }

  void appendLevel(std::string& buf, Level level) const {
    const int v = static_cast<int>(level);
    // A level between the named ones takes the tag below it: -1 is DBG, 3 is INF, 7 is WRN and 12
    // is ERR.
    if (v < static_cast<int>(Level::Info)) return colored(buf, kCyan, [&] { buf += "DBG"; });
    if (v < static_cast<int>(Level::Warn)) return colored(buf, kGreen, [&] { buf += "INF"; });
    if (v < static_cast<int>(Level::Error)) return colored(buf, kYellow, [&] { buf += "WRN"; });
    colored(buf, kRed, [&] { buf += "ERR"; });
  }

  // "key=value" with the open groups before the key and the value's default text form, unquoted. An
  // attribute without key and value writes nothing.
  void appendAttr(std::string& buf, const Attr& a) const {
    // The caller has already written the separating space, so an empty attribute leaves two spaces
    // in a row, as in "grp=[x=1 y=z]  last=true".
    if (a.IsEmpty()) return;
    colored(buf, kCyan, [&] {
      for (const std::string& g : groups_) {
        buf += g;
        buf += '.';
      }
      buf += a.Key;
    });
    buf += '=';
    // The value's text is written without quotes or escaping, so "two words" appears as it is.
    buf += a.Value.String();
  }

  std::shared_ptr<std::mutex> mu_;  // shared by the handlers derived from one another
  std::shared_ptr<base::slog::Writer> w_;
  Options opts_;
  std::string timeFormat_;
  std::string preformatted_;
  std::vector<std::string> groups_;
};

}  // namespace

std::shared_ptr<const base::slog::Handler> NewHandler(std::shared_ptr<base::slog::Writer> w, Options opts) {
  return std::make_shared<handler>(std::move(w), std::move(opts));
}

}  // namespace tolvy::internal::tint
