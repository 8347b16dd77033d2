// Real peers for tests: tinyproxy (HTTP) and microsocks (SOCKS5), each started on a free
// loopback port in a temporary folder of its own and stopped by the destructor.
//
//   testsupport::Tinyproxy http_proxy;     // http_proxy.url() == "http://127.0.0.1:<port>"
//   ... GET through it ...
//   EXPECT_NE(http_proxy.log().find("GET http://127.0.0.1:"), std::string::npos);
//   testsupport::Microsocks socks;        // socks.url() == "socks5://127.0.0.1:<port>"
//
// Both only listen on 127.0.0.1. The constructors throw std::runtime_error when the program
// cannot be started or does not listen within a few seconds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// A child process that listens on a loopback port.
class ProxyProcess {
 public:
  virtual ~ProxyProcess();
  ProxyProcess(const ProxyProcess&) = delete;
  ProxyProcess& operator=(const ProxyProcess&) = delete;

  int port() const { return port_; }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  virtual std::string url() const = 0;
  bool running() const { return pid_ > 0; }
  void stop();  // SIGTERM, then SIGKILL when it lingers; waits for the child

 protected:
  ProxyProcess();
  // Starts argv (argv[0] a program found on PATH) and waits until port_ accepts connections.
  void launch(const std::vector<std::string>& argv);
  std::filesystem::path dir_;  // the proxy's own temporary folder, removed at destruction
  int port_ = 0;
  pid_t pid_ = -1;
};

// tinyproxy, logging every request (LogLevel Connect: "Request (file descriptor N): GET ...").
class Tinyproxy : public ProxyProcess {
 public:
  Tinyproxy();
  std::string url() const override { return "http://" + authority(); }
  std::string log() const;  // the log file's text so far
};

// microsocks, with user name and password when both are given.
class Microsocks : public ProxyProcess {
 public:
  explicit Microsocks(std::string user = {}, std::string password = {});
  std::string url() const override;  // "socks5://[user:password@]127.0.0.1:<port>"

 private:
  std::string user_, password_;
};

// A TLS server (openssl s_server -www) with a fresh self-signed certificate for 127.0.0.1, for
// tests that TLS verification is on (its certificate is trusted by nobody).
class SelfSignedTlsServer : public ProxyProcess {
 public:
  SelfSignedTlsServer();
  std::string url() const override { return "https://" + authority() + "/"; }
};

// A free TCP port on 127.0.0.1 (bound to port 0 and released again).
int free_port();

}  // namespace testsupport
