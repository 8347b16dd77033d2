// A small DevTools client for the end-to-end tests: a Chromium started with a debugging port on
// 127.0.0.1 (its user-data folder's DevToolsActivePort names it) is asked over its WebSocket to
// evaluate an expression in one of its pages.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace wizard_x {

class DevTools {
 public:
  // The port from <user_data>/DevToolsActivePort; none while the file is not there yet.
  static std::optional<int> port_of(const std::filesystem::path& user_data);

  explicit DevTools(int port) : port_(port) {}

  // The page targets, as /json/list gives them.
  nlohmann::json pages() const;
  // The value of expr (JSON-serialisable) in the first page whose address starts with url;
  // none when there is no such page or the evaluation failed.
  // With await_result, a promise is waited for; without, the call returns once it is made.
  std::optional<nlohmann::json> eval(const std::string& url_prefix, const std::string& expr,
                                     bool await_result = true) const;

 private:
  int port_;
};

}  // namespace wizard_x
