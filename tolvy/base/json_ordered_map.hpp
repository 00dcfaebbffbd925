// The object type of base::JSON: keys in insertion order, as a page or a record gives them, with hashed
// lookup so that building or searching a large object does not scan every key already there.
//
// The entries are a vector of (const key, value) pairs, the form nlohmann's basic_json expects of an
// object type (its iterators hand out pairs whose value may be changed in place). Beside them sits an
// open-addressed table of entry positions, built once an object passes a handful of keys; small objects,
// the common case, are searched in place.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvy::base::json {

template <class K>
concept KeyLike = std::is_convertible_v<const K&, std::string_view>;

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct OrderedMap : std::vector<std::pair<const Key, T>, Allocator> {
  static_assert(std::is_same_v<Key, std::string>, "object keys are text");

  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<const Key, T>, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  using key_compare = std::equal_to<>;

  OrderedMap() noexcept(noexcept(Container())) : Container{} {}
  explicit OrderedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
  template <class It>
  OrderedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
    for (; first != last; ++first) insert(*first);
  }
  OrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Container{alloc} {
    for (const value_type& v : init) insert(v);
  }
  OrderedMap(const OrderedMap&) = default;
  OrderedMap& operator=(const OrderedMap&) = default;
  OrderedMap(OrderedMap&& other) noexcept
      : Container(std::move(static_cast<Container&>(other))), slots_(std::move(other.slots_)) {
    other.forget();
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    Container::operator=(std::move(static_cast<Container&>(other)));
    slots_ = std::move(other.slots_);
    other.forget();
    return *this;
  }
  ~OrderedMap() = default;

  template <KeyLike K>
  std::pair<iterator, bool> emplace(K&& key, T&& t) {
    const std::string_view k(key);
    if (const size_type at = position(k); at != npos) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
    Container::emplace_back(std::forward<K>(key), std::forward<T>(t));
    added();
    return {std::prev(this->end()), true};
  }

  template <KeyLike K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }

  template <KeyLike K>
  T& at(const K& key) {
    const size_type i = position(std::string_view(key));
    if (i == npos) throw std::out_of_range("key not found");
    return Container::operator[](i).second;
  }
  template <KeyLike K>
  const T& at(const K& key) const {
    const size_type i = position(std::string_view(key));
    if (i == npos) throw std::out_of_range("key not found");
    return Container::operator[](i).second;
  }

  template <KeyLike K>
  size_type erase(const K& key) {
    const size_type i = position(std::string_view(key));
    if (i == npos) return 0;
    erase(this->begin() + static_cast<std::ptrdiff_t>(i));
    return 1;
  }

  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }

  iterator erase(iterator first, iterator last) {
    if (first == last) return first;
    const auto removed = std::distance(first, last);
    const auto offset = std::distance(Container::begin(), first);
    // The keys are const, so the tail is moved down by destroying and re-creating each entry.
    for (auto it = first; std::next(it, removed) != Container::end(); ++it) {
      it->~value_type();
      new (&*it) value_type{std::move(*std::next(it, removed))};
    }
    Container::resize(this->size() - static_cast<size_type>(removed));
    reindex();
    return Container::begin() + offset;
  }

  void clear() noexcept {
    Container::clear();
    slots_.clear();
  }

  template <KeyLike K>
  size_type count(const K& key) const {
    return position(std::string_view(key)) == npos ? 0 : 1;
  }

  template <KeyLike K>
  iterator find(const K& key) {
    const size_type i = position(std::string_view(key));
    return i == npos ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(i);
  }
  template <KeyLike K>
  const_iterator find(const K& key) const {
    const size_type i = position(std::string_view(key));
    return i == npos ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(i);
  }

  std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) {
    if (const size_type at = position(value.first); at != npos) {
      return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
    }
    Container::push_back(value);
    added();
    return {std::prev(this->end()), true};
  }
  template <class InputIt,
            class = std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                                            std::input_iterator_tag>>>
  void insert(InputIt first, InputIt last) {
    for (; first != last; ++first) insert(*first);
  }

 private:
  static constexpr size_type npos = static_cast<size_type>(-1);
  // Below this many keys a scan beats hashing.
  static constexpr size_type kIndexFrom = 12;

  static size_t hashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

  size_type position(std::string_view key) const noexcept {
    if (slots_.empty()) {
      for (size_type i = 0; i < this->size(); ++i) {
        if (Container::operator[](i).first == key) return i;
      }
      return npos;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t slot = slots_[s];
      if (slot == 0) return npos;
      if (Container::operator[](slot - 1).first == key) return slot - 1;
    }
  }

  // Records the entry just appended.
  void added() {
    const size_type n = this->size();
    if (slots_.empty()) {
      if (n >= kIndexFrom) reindex();
      return;
    }
    if (n * 2 > slots_.size()) {
      reindex();
      return;
    }
    place(n - 1);
  }

  void place(size_type i) {
    const size_t mask = slots_.size() - 1;
    size_t s = hashOf(Container::operator[](i).first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(i + 1);
  }

  void reindex() {
    slots_.clear();
    const size_type n = this->size();
    if (n < kIndexFrom) return;
    size_t capacity = 32;
    while (capacity < n * 4) capacity *= 2;  // rebuilt at half full, so growth keeps it under that
    slots_.assign(capacity, 0);
    for (size_type i = 0; i < n; ++i) place(i);
  }

  void forget() noexcept {
    Container::clear();
    slots_.clear();
  }

  // Entry position + 1 per slot, 0 for an empty slot; empty while the object is small.
  std::vector<std::uint32_t> slots_;
};

}  // namespace tolvy::base::json
