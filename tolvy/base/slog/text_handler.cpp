/*
 * Formats records as key=value lines. NeedsQuoting and appendString decide when text must be
 * Go-quoted, and appendAttr flattens groups into dotted keys. TextHandler builds each line
 * unlocked, then writes it under a mutex that every handler derived from it shares. WithAttrs
 * preformats its attributes once, and WithGroup extends the key prefix.
 */
#include "tolvy/base/slog/text_handler.hpp"

#include <mutex>
#include <vector>

#include "tolvy/base/quote.hpp"
#include "tolvy/base/slog/timeformat.hpp"
#include "tolvy/base/utf8.hpp"

namespace tolvy::base::slog {

bool NeedsQuoting(std::string_view s) {
  // Empty text is quoted so that an empty value still shows as "".
  if (s.empty()) return true;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // What JSON would escape, except the backslash, plus the space and '=' that delimit pairs.
      if (b < 0x20 || b == ' ' || b == '=' || b == '"') return true;
      ++i;
      continue;
    }
    const auto [rune, size] = utf8::DecodeRune(s, i);
    // Non-ASCII text is quoted when it holds invalid UTF-8 or a rune that does not print as
    // itself.
    if (rune == utf8::kRuneError || !IsPrintRune(rune)) return true;
    i += size;
  }
  return false;
}

namespace {

void appendString(std::string& out, std::string_view s) {
  if (NeedsQuoting(s)) {
    out += GoQuote(s);
  } else {
    out.append(s);
  }
}

// Only String, Time, Any and Error kinds are quoted as needed; every other kind goes out through
// String() as is.
void appendValue(std::string& out, const Value& v) {
  switch (v.Kind()) {
    case Kind::String: appendString(out, v.Str()); break;
    case Kind::Time: AppendTime(out, v.Time(), kLayoutRFC3339Millis); break;
    case Kind::Any:
    case Kind::Error: appendString(out, v.String()); break;
    default: out += v.String(); break;
  }
}

// Appends " key=value" for a, with groups flattened into dotted keys under prefix.
void appendAttr(std::string& out, const std::string& prefix, const Attr& a) {
  if (a.IsEmpty()) return;
  if (a.Value.Kind() == Kind::Group) {
    // A group with an empty key inlines its members under the current prefix. For example, under
    // prefix "g.", group "req" holding id=7 gives " g.req.id=7".
    const std::string inner = a.Key.empty() ? prefix : prefix + a.Key + ".";
    for (const Attr& member : a.Value.Group()) appendAttr(out, inner, member);
    return;
  }
  out += ' ';
  // The joined key lives until the end of this full expression, which covers the appendString
  // call.
  appendString(out, prefix.empty() ? std::string_view(a.Key) : std::string_view(prefix + a.Key));
  out += '=';
  appendValue(out, a.Value);
}

class TextHandler final : public Handler, public std::enable_shared_from_this<TextHandler> {
 public:
  TextHandler(std::shared_ptr<Writer> w, HandlerOptions opts)
      : mu_(std::make_shared<std::mutex>()), w_(std::move(w)), opts_(std::move(opts)) {}

  // The level is read on every call, so changes to a shared LevelVar take effect at once.
  bool Enabled(slog::Level level) const override { return level >= opts_.Level.Get(); }

  base::Error Handle(const Record& r) const override {
    std::string line;
    line.reserve(128);
    // A zero time point leaves out the time= pair.
    if (r.Time != TimePoint{}) {
      line += "time=";
      AppendTime(line, r.Time, kLayoutRFC3339Millis);
      line += ' ';
    }
    line += "level=";
    appendString(line, LevelString(r.Level));
    line += " msg=";
    appendString(line, r.Message);
    // Attributes from WithAttrs come before the record's own attributes, already formatted with
    // the prefix in effect when they were added.
    line += preformatted_;
    for (const Attr& a : r.Attrs) appendAttr(line, prefix_, a);
    line += '\n';
    // The whole line is written in one call under the shared mutex, so concurrent lines never
    // interleave.
    std::lock_guard lock(*mu_);
    return w_->Write(line);
  }

  std::shared_ptr<const Handler> WithAttrs(std::vector<Attr> attrs) const override {
    // shared_from_this needs the handler to be owned by a shared_ptr, which NewTextHandler
    // ensures.
    if (attrs.empty()) return shared_from_this();
    auto h = std::make_shared<TextHandler>(*this);
    // The copy shares mu_ and w_ with this handler. Formatting with the current prefix_ keeps
    // these attributes outside any group opened later.
    for (const Attr& a : attrs) appendAttr(h->preformatted_, prefix_, a);
    return h;
  }

  std::shared_ptr<const Handler> WithGroup(std::string_view name) const override {
    if (name.empty()) return shared_from_this();
    auto h = std::make_shared<TextHandler>(*this);
    // Keys of later attributes get "name." prefixed; nested groups stack, as in "a.b.".
    h->prefix_.append(name);
    h->prefix_ += '.';
    return h;
  }

 private:
  std::shared_ptr<std::mutex> mu_;  // shared by the handlers derived from one another
  std::shared_ptr<Writer> w_;
  HandlerOptions opts_;
  std::string preformatted_;  // " k=v" for each attribute of WithAttrs
  std::string prefix_;        // the open groups, each followed by "."
};

}  // namespace

std::shared_ptr<const Handler> NewTextHandler(std::shared_ptr<Writer> w, HandlerOptions opts) {
  return std::make_shared<TextHandler>(std::move(w), std::move(opts));
}

}  // namespace tolvy::base::slog
