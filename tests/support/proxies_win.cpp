// The proxies and the TLS server of the tests are Linux programs (tinyproxy, microsocks,
// openssl); a Windows test cannot start and stop them, so here every one of them refuses to
// start. The free port is real.
#include "support/proxies.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace testsupport {

int free_port() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("WSAStartup failed");
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    WSACleanup();
    throw std::runtime_error("socket failed");
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  ::closesocket(s);
  WSACleanup();
  if (!ok) throw std::runtime_error("bind failed");
  return ntohs(a.sin_port);
}

ProxyProcess::ProxyProcess() = default;

ProxyProcess::~ProxyProcess() = default;

void ProxyProcess::stop() {}

void ProxyProcess::launch(const std::vector<std::string>& argv) {
  throw std::runtime_error((argv.empty() ? std::string("the proxy") : argv[0]) +
                           " is a Linux program: the Windows tests cannot start it");
}

Tinyproxy::Tinyproxy() { launch({"tinyproxy"}); }

std::string Tinyproxy::log() const { return {}; }

Microsocks::Microsocks(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  launch({"microsocks"});
}

std::string Microsocks::url() const { return "socks5://" + authority(); }

SelfSignedTlsServer::SelfSignedTlsServer() { launch({"openssl"}); }

}  // namespace testsupport
