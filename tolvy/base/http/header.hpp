// HTTP header fields: names in canonical MIME form, each with one or more values, kept in the order the
// names were first added.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvy::base::http {

// "content-type" -> "Content-Type". A name holding a byte that is not a token character (a space, a colon,
// non-ASCII) is returned unchanged.
std::string CanonicalHeaderKey(std::string_view key);

class Header {
 public:
  using Entry = std::pair<std::string, std::vector<std::string>>;
  using const_iterator = std::vector<Entry>::const_iterator;

  Header() = default;
  Header(std::initializer_list<std::pair<std::string_view, std::string>> fields);

  // Every lookup canonicalises the key, so "content-type" finds "Content-Type".
  void Add(std::string_view key, std::string value);
  // Replaces every value of key with this one.
  void Set(std::string_view key, std::string value);
  // Replaces the value list of key as given; an empty list keeps the name present with no value, which
  // tells writers that the field was deliberately left unset.
  void SetValues(std::string_view key, std::vector<std::string> values);
  // The first value of key, or "". The reference lives until the header is next changed.
  const std::string& Get(std::string_view key) const;
  // All values of key (empty when absent). The reference lives until the header is next changed.
  const std::vector<std::string>& Values(std::string_view key) const;
  bool Has(std::string_view key) const;
  void Del(std::string_view key);
  Header Clone() const { return *this; }

  size_t Len() const noexcept { return entries_.size(); }
  bool Empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  friend bool operator==(const Header&, const Header&) = default;

 private:
  const Entry* find(std::string_view key) const;
  Entry* find(std::string_view key) { return const_cast<Entry*>(std::as_const(*this).find(key)); }
  Entry& findOrAdd(std::string_view key);

  // Few fields per message: a flat list beats a map and keeps a stable order.
  std::vector<Entry> entries_;
};

}  // namespace tolvy::base::http
