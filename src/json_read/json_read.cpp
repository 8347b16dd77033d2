#include "json_read/json_read.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace json_read {

bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character never ends the string
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

namespace {

using json = nlohmann::ordered_json;

// Builds the value from the parser's events, keys in the text's order. The ordered map searches
// its keys one by one on every insert, which costs a wide object the square of its keys: here
// the members of every open list and object wait on one stack and go into their value in one
// move when it closes, and an object's keys are found through a hash index once it has more
// than a few. A key given twice keeps its first place and takes the later value, as the
// library's own reader does.
class OrderedBuilder {
 public:
  explicit OrderedBuilder(json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
  bool string(json::string_t& v) { return put(v); }
  bool binary(json::binary_t& v) { return put(json(v)); }
  bool start_object(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool key(json::string_t& k);
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  using Member = std::pair<std::string, json>;  // the key is empty for a list's items
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  // An object's keys are searched one by one up to this many; past it, through its index.
  static constexpr std::size_t LINEAR_KEYS = 16;

  static std::size_t hash_of(std::string_view k) { return std::hash<std::string_view>()(k); }

  // The keys of one wide object: their members' positions on the stack in an open-addressing
  // table by the keys' hashes, never more than half full.
  class KeyIndex {
   public:
    bool empty() const { return slots_.empty(); }

    // The position of the member whose key is k (of hash h), or NONE.
    std::size_t find(std::string_view k, std::size_t h, const std::vector<Member>& members) const {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = h & mask; slots_[i].pos != NONE; i = (i + 1) & mask)
        if (slots_[i].hash == h && members[slots_[i].pos].first == k) return slots_[i].pos;
      return NONE;
    }

    // Adds the member at pos, whose key (of hash h) is not in the table yet.
    void add(std::size_t h, std::size_t pos) {
      if ((count_ + 1) * 2 > slots_.size()) grow();
      place(h, pos);
      ++count_;
    }

   private:
    struct Slot {
      std::size_t hash = 0;
      std::size_t pos = NONE;
    };

    void place(std::size_t h, std::size_t pos) {
      const std::size_t mask = slots_.size() - 1;
      std::size_t i = h & mask;
      while (slots_[i].pos != NONE) i = (i + 1) & mask;
      slots_[i] = {h, pos};
    }

    void grow() {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(old.empty() ? 4 * LINEAR_KEYS : 2 * old.size(), Slot{});
      for (const Slot& s : old)
        if (s.pos != NONE) place(s.hash, s.pos);
    }

    std::vector<Slot> slots_;  // a power of two of them
    std::size_t count_ = 0;
  };

  struct Frame {
    bool object;
    std::size_t first;  // the frame's first member on the stack
    std::size_t slot;   // the member that takes the finished value; NONE: the root
    KeyIndex index;     // an object's keys, once it has more than LINEAR_KEYS
  };

  bool put(json v) {
    if (frames_.empty())
      root_ = std::move(v);
    else if (!frames_.back().object)
      members_.emplace_back(std::string(), std::move(v));
    else
      members_[pending_].second = std::move(v);
    return true;
  }

  bool open(bool object) {
    std::size_t slot = NONE;
    if (!frames_.empty()) {
      if (frames_.back().object) {
        slot = pending_;
      } else {
        members_.emplace_back();
        slot = members_.size() - 1;
      }
    }
    frames_.push_back({object, members_.size(), slot, {}});
    return true;
  }

  bool close() {
    const Frame f = std::move(frames_.back());
    frames_.pop_back();
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(f.first);
    json v(f.object ? json::value_t::object : json::value_t::array);
    if (f.object) {
      json::object_t& obj = v.get_ref<json::object_t&>();
      obj.reserve(members_.size() - f.first);
      for (auto it = first; it != members_.end(); ++it) obj.emplace_back(std::move(it->first), std::move(it->second));
    } else {
      json::array_t& list = v.get_ref<json::array_t&>();
      list.reserve(members_.size() - f.first);
      for (auto it = first; it != members_.end(); ++it) list.push_back(std::move(it->second));
    }
    members_.erase(first, members_.end());
    if (f.slot == NONE)
      root_ = std::move(v);
    else
      members_[f.slot].second = std::move(v);
    return true;
  }

  json& root_;
  std::vector<Member> members_;
  std::vector<Frame> frames_;
  std::size_t pending_ = NONE;  // the member of the innermost object whose value comes next
};

bool OrderedBuilder::key(json::string_t& k) {
  Frame& f = frames_.back();
  if (!f.index.empty()) {
    const std::size_t h = hash_of(k);
    if (const std::size_t at = f.index.find(k, h, members_); at != NONE) {
      pending_ = at;
      return true;
    }
    members_.emplace_back(k, nullptr);
    pending_ = members_.size() - 1;
    f.index.add(h, pending_);
    return true;
  }
  for (std::size_t i = f.first; i < members_.size(); ++i) {
    if (members_[i].first == k) {
      pending_ = i;
      return true;
    }
  }
  members_.emplace_back(k, nullptr);
  pending_ = members_.size() - 1;
  if (members_.size() - f.first > LINEAR_KEYS)
    for (std::size_t i = f.first; i < members_.size(); ++i) f.index.add(hash_of(members_[i].first), i);
  return true;
}

}  // namespace

std::optional<nlohmann::ordered_json> parse(std::string_view text, int max_depth) {
  // The parser takes a NUL byte for the end of the text and would read what precedes it alone;
  // JSON holds none (not even inside a string), so text with one is not JSON.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (nested_deeper_than(text, max_depth)) return std::nullopt;
  json v;
  OrderedBuilder builder(v);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return v;
}

}  // namespace json_read
