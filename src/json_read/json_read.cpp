#include "json_read/json_read.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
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

  // A set of positions on the member stack, hashed and compared by the key at that position.
  struct KeyHash {
    using is_transparent = void;
    const std::vector<Member>* members;
    std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>()(k); }
    std::size_t operator()(std::size_t i) const { return (*this)(std::string_view((*members)[i].first)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    const std::vector<Member>* members;
    std::string_view at(std::size_t i) const { return (*members)[i].first; }
    bool operator()(std::size_t a, std::size_t b) const { return at(a) == at(b); }
    bool operator()(std::string_view a, std::size_t b) const { return a == at(b); }
    bool operator()(std::size_t a, std::string_view b) const { return at(a) == b; }
  };
  using KeyIndex = std::unordered_set<std::size_t, KeyHash, KeyEqual>;

  struct Frame {
    bool object;
    std::size_t first;                // the frame's first member on the stack
    std::size_t slot;                 // the member that takes the finished value; NONE: the root
    std::unique_ptr<KeyIndex> index;  // an object's keys, once it has more than LINEAR_KEYS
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
    frames_.push_back({object, members_.size(), slot, nullptr});
    return true;
  }

  bool close() {
    Frame f = std::move(frames_.back());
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
    f.index.reset();  // before the keys it hashes leave the stack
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
  if (f.index) {
    if (const auto it = f.index->find(std::string_view(k)); it != f.index->end()) {
      pending_ = *it;
      return true;
    }
    members_.emplace_back(k, nullptr);
    pending_ = members_.size() - 1;
    f.index->insert(pending_);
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
  if (members_.size() - f.first > LINEAR_KEYS) {
    f.index = std::make_unique<KeyIndex>(0, KeyHash{&members_}, KeyEqual{&members_});
    for (std::size_t i = f.first; i < members_.size(); ++i) f.index->insert(i);
  }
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
