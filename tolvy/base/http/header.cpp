#include "tolvy/base/http/header.hpp"

#include <algorithm>
#include <array>

#include "tolvy/base/ascii.hpp"

namespace tolvy::base::http {
namespace {

// The bytes a header name may hold (RFC 9110 token characters), by byte: every lookup checks each byte of
// its key, so this is a table rather than a search.
constexpr std::array<bool, 256> kTokenBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isTokenByte(unsigned char c) { return kTokenBytes[c]; }

bool validKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return isTokenByte(c); });
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view key) {
  std::string out(key);
  if (!validKey(key)) return out;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return out;
}

Header::Header(std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  for (const auto& [key, value] : fields) Add(key, value);
}

// Stored names are canonical (or invalid and kept as given), so a valid key matches its stored form
// ignoring case without canonicalising the key first; an invalid key only matches itself.
const Header::Entry* Header::find(std::string_view key) const {
  const bool valid = validKey(key);
  for (const Entry& entry : entries_) {
    if (valid ? EqualFoldASCII(entry.first, key) : entry.first == key) return &entry;
  }
  return nullptr;
}

Header::Entry& Header::findOrAdd(std::string_view key) {
  if (Entry* entry = find(key)) return *entry;
  return entries_.emplace_back(CanonicalHeaderKey(key), std::vector<std::string>{});
}

void Header::Add(std::string_view key, std::string value) { findOrAdd(key).second.push_back(std::move(value)); }

void Header::Set(std::string_view key, std::string value) {
  std::vector<std::string>& values = findOrAdd(key).second;
  values.clear();
  values.push_back(std::move(value));
}

void Header::SetValues(std::string_view key, std::vector<std::string> values) {
  findOrAdd(key).second = std::move(values);
}

const std::string& Header::Get(std::string_view key) const {
  static const std::string kEmpty;
  const Entry* entry = find(key);
  return entry && !entry->second.empty() ? entry->second.front() : kEmpty;
}

const std::vector<std::string>& Header::Values(std::string_view key) const {
  static const std::vector<std::string> kNone;
  const Entry* entry = find(key);
  return entry ? entry->second : kNone;
}

bool Header::Has(std::string_view key) const { return find(key) != nullptr; }

void Header::Del(std::string_view key) {
  if (const Entry* entry = find(key)) entries_.erase(entries_.begin() + (entry - entries_.data()));
}

}  // namespace tolvy::base::http
