#include "platform/system_proxy.h"

#include <cctype>

namespace platform {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True when name ends in "_proxy" (exactly these lower-case letters) after something.
bool ends_with_proxy(const std::string& name) {
  return name.size() > 6 && name.compare(name.size() - 6, 6, "_proxy") == 0;
}

// "scheme://" at the start of an address (a scheme being one or more characters other than
// "/" and ":").
bool has_scheme(const std::string& a) {
  std::size_t p = a.find("://");
  return p != std::string::npos && p > 0 && a.find_first_of("/:") == p;
}

}  // namespace

ProxyTable proxies_from_environment(const std::vector<std::pair<std::string, std::string>>& env) {
  ProxyTable table;
  for (const auto& [name, value] : env) {
    std::string l = lower(name);
    if (!value.empty() && ends_with_proxy(l)) table[l.substr(0, l.size() - 6)] = value;
  }
  // second pass: names whose own "_proxy" ending is lower case ("http_proxy", "HTTP_proxy") win,
  // and an empty one removes the entry
  for (const auto& [name, value] : env) {
    if (!ends_with_proxy(name)) continue;
    std::string l = lower(name);
    std::string key = l.substr(0, l.size() - 6);
    if (!value.empty()) table[key] = value;
    else table.erase(key);
  }
  return table;
}

ProxyTable proxies_from_internet_settings(bool enabled, const std::string& server_text) {
  ProxyTable table;
  if (!enabled) return table;
  std::string server = server_text;
  if (server.find('=') == std::string::npos && server.find(';') == std::string::npos)
    server = "http=" + server + ";https=" + server + ";ftp=" + server;  // one server for all
  std::size_t at = 0;
  while (at <= server.size()) {
    std::size_t end = server.find(';', at);
    if (end == std::string::npos) end = server.size();
    std::string entry = server.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) return {};  // malformed: no system proxy at all
    std::string protocol = entry.substr(0, eq), address = entry.substr(eq + 1);
    if (!has_scheme(address)) {
      if (protocol == "http" || protocol == "https" || protocol == "ftp") address = "http://" + address;
      else if (protocol == "socks") address = "socks://" + address;
    }
    table[protocol] = address;
  }
  // The default SOCKS version of Windows is 4.
  auto socks = table.find("socks");
  if (socks != table.end() && !socks->second.empty()) {
    std::string address = socks->second;
    if (address.rfind("socks://", 0) == 0) address = "socks4://" + address.substr(8);
    for (const char* key : {"http", "https"})
      if (table[key].empty()) table[key] = address;
  }
  return table;
}

}  // namespace platform
