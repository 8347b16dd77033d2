/*
 * Splits each environment string at its first "=", so a value may itself contain "=", and leaves
 * choosing the proxies to proxies_from_environment.
 */
#include "platform/system_proxy.h"

extern char** environ;

namespace platform {

ProxyTable system_proxies() {
  std::vector<std::pair<std::string, std::string>> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return proxies_from_environment(env);
}

}  // namespace platform
