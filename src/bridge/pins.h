// What the bridge reads out of posted pins, and the picture URLs it derives from them: plain
// functions, no job state.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

// The domain of the service's media host; video URLs must be on it or one of its subdomains.
inline constexpr std::string_view MEDIA_DOMAIN = "pinimg.com";

// One pin posted to POST /items, as the bridge reads it.
struct PinRecord {
  std::string id;                 // decimal digits (any Unicode digits), names the saved file
  std::string src;                // the picture URL; "" when absent or not text
  bool video = false;             // a video pin
  std::vector<std::string> urls;  // the posted URLs that pass the media-URL filter
};

// The pin of one element of "pins"; none when its id is no pin id (the pin is dropped). Throws
// std::runtime_error when the element is not an object or its "urls" cannot be walked.
std::optional<PinRecord> read_pin(const nlohmann::ordered_json& p);

// The job's parameters as GET /job hands them to the extension, keys in this order.
struct JobParams {
  std::string content;  // "images", "videos" or "both"
  int limit = 0;        // 0 = no limit
  double delay = 0;     // seconds; a whole number is written as one
  std::string mode;     // "show" or "background"
  nlohmann::ordered_json to_json() const;
};

// A posted pin id as text: a text stays as it is, a whole number is written in decimal, anything
// else gives a text that is no pin id.
std::string id_text(const nlohmann::ordered_json* v);

// A usable pin id: non-empty UTF-8 text whose every character is a digit (any Unicode digit).
bool is_pin_id(const std::string& pid);

// Whether a posted value counts as set: not absent, null, false, 0, "", [] or {}.
bool truthy(const nlohmann::ordered_json* v);

// An http or https URL whose host is the media domain or one of its subdomains: the only
// addresses the job fetches, video candidates and pictures alike.
bool is_media_url(const std::string& url);

// The entries of a posted "urls" value that are media URLs, in their order and with repeats.
// A list gives its entries, an object its keys, a text its characters; any other value cannot
// be walked and throws std::runtime_error.
std::vector<std::string> media_urls(const nlohmann::ordered_json& v);

// The extension of a URL's last segment (after its last "/" or "\"): from the last "." to the
// end, when something other than "." comes before that dot; "" when there is none.
std::string url_extension(std::string_view url);

// The extension a saved picture's file name takes from a URL's extension: the extension itself
// when it is a dot and 1 to 5 ASCII letters or digits, ".jpg" otherwise.
std::string file_extension(std::string_view url_ext);

// The picture URLs tried for a posted src, in order, each with the extension of the file it is
// saved as: the src without query and with its size segments made "/originals/", then that
// with each other picture extension. The posted src itself, the last resort, is not included.
std::vector<std::pair<std::string, std::string>> image_candidates(const std::string& src);

// The file extension for the last resort, the posted src as it is.
std::string last_resort_extension(const std::string& src);

// Equality of a secret with a given text, in time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view secret);

// 16 bytes of the system's cryptographic random source, as 32 lower-case hexadecimal digits.
std::string new_token();

// A UTF-8 text cut to its first n characters (code points).
std::string cut_chars(const std::string& s, std::size_t n);

// The {err} of a failed video's log line: the message's first line, cut to its first 140
// characters; "?" only when the message itself is empty.
std::string video_failure_text(const std::string& msg);

}  // namespace bridge
