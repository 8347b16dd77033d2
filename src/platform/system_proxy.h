// The operating system's proxy table of the current user: scheme name ("http", "https",
// "socks", "ftp", ...) to proxy address. Qt-free.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using ProxyTable = std::map<std::string, std::string>;

// The table of the environment's proxy variables: every variable whose name ends in "_proxy"
// (any case) and has a value gives the entry for the name before "_proxy", lower-cased; a name
// ending in lower-case "_proxy" wins over the others, and an empty one removes the entry.
ProxyTable proxies_from_environment(const std::vector<std::pair<std::string, std::string>>& env);

// The table of the Windows Internet settings (ProxyEnable, ProxyServer): a single server is
// offered for http, https and ftp; an address without scheme is offered as "http://" (as
// "socks://" for a SOCKS entry); a SOCKS server fills http and https when they are missing,
// as "socks4://". Empty when the proxy is off or the server text is malformed.
ProxyTable proxies_from_internet_settings(bool enabled, const std::string& server);

// The environment table when it has any entry, else (on Windows) the user's Internet settings.
// Read afresh on every call; never throws (unreadable settings give an empty table).
ProxyTable system_proxies();

}  // namespace platform
