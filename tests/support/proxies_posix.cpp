/*
 * Starts real servers as child processes for tests and takes them down again. Each server's
 * constructor picks a free port, passes it to the child in a config file or an argument, and calls
 * launch, which returns only once that port accepts a connection. The base class holds the
 * temporary folder and the pid, so the folder exists before a derived constructor writes into it,
 * and the child is stopped before the folder is deleted. A port can be taken between being picked
 * and being used, so each constructor makes up to three attempts, each with a new port.
 */
#include "support/proxies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

bool can_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port; getsockname then writes the choice back into the
  // same structure, in network byte order.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

ProxyProcess::ProxyProcess() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "proxy-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and tmpl holds the
  // real folder name afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

ProxyProcess::~ProxyProcess() {
  stop();
  // With an error code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ProxyProcess::launch(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; the list has to end with a
  // null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::string out = (dir_ / "output.txt").string();
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error joins standard output in output.txt, so the message about an early exit can
  // quote whatever the child printed.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    // After a failed spawn the pid is unspecified, and stop() would send signals to whatever it
    // named.
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // bounded wait for the listener: 100 tries, 50 ms apart
  for (int i = 0; i < 100; ++i) {
    if (can_connect(port_)) return;
    int status = 0;
    // WNOHANG gives the pid once the child has ended and 0 while it still runs. A reaped pid may
    // be reused by the system, so it is forgotten before the throw.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream f(out);
      std::stringstream ss;
      ss << f.rdbuf();
      throw std::runtime_error(argv[0] + " exited at start: " + ss.str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The child still runs but never answered; it has to go before a retry overwrites pid_.
  stop();
  throw std::runtime_error(argv[0] + " does not listen on port " + std::to_string(port_));
}

void ProxyProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Waits about 2 seconds (100 polls, 20 ms apart) for SIGTERM to work. After SIGKILL the wait
  // blocks, so the child is reaped and leaves no zombie.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

Tinyproxy::Tinyproxy() {
  for (int tries = 0;; ++tries) {
    port_ = free_port();
    std::ofstream conf(dir_ / "tinyproxy.conf");
    conf << "Port " << port_ << "\n"
         << "Listen 127.0.0.1\n"
         << "Timeout 60\n"
         << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\n"
         << "LogLevel Connect\n"
         << "MaxClients 64\n"
         << "Allow 127.0.0.1\n"
         << "DisableViaHeader Yes\n";
    // The child opens this file by its path, so the text must be on disk before launch.
    conf.close();
    try {
      launch({"tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").string()});
      return;
    } catch (const std::exception&) {
      if (tries >= 2) throw;  // the port was taken in between: try another one
    }
  }
}

std::string Tinyproxy::log() const {
  std::ifstream f(dir_ / "tinyproxy.log");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Microsocks::Microsocks(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  for (int tries = 0;; ++tries) {
    port_ = free_port();
    std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_)};
    // A password without a user name is ignored; url() makes the same test, so the address matches
    // how the server was started.
    if (!user_.empty()) argv.insert(argv.end(), {"-u", user_, "-P", password_});
    try {
      launch(argv);
      return;
    } catch (const std::exception&) {
      if (tries >= 2) throw;
    }
  }
}

SelfSignedTlsServer::SelfSignedTlsServer() {
  std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                    "-days 1 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
  // Made once, outside the retry loop: the certificate names the address, not the port, so it fits
  // each attempt.
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  for (int tries = 0;; ++tries) {
    port_ = free_port();
    try {
      launch({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key,
              "-www", "-quiet"});
      return;
    } catch (const std::exception&) {
      if (tries >= 2) throw;
    }
  }
}

std::string Microsocks::url() const {
  std::string cred = user_.empty() ? "" : user_ + ":" + password_ + "@";
  return "socks5://" + cred + authority();
}

}  // namespace testsupport
