// Chrome on Linux and other POSIX systems: Google Chrome, or Chromium when Chrome is not
// installed, found on PATH; its user-data folder where that browser itself puts it.
#include "platform/browser_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An XDG variable counts only when it is set and not empty.
std::optional<std::string> xdg_env(const char* name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::string join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// The first PATH entry holding an executable regular file of that name, made absolute.
std::optional<std::string> which(const std::string& name, const std::string& path_var) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path_var.find(':', start);
    std::string dir = path_var.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";  // an empty PATH entry is the current folder
    std::string cand = join(dir, name);
    struct stat st {};
    if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(cand.c_str(), X_OK) == 0) {
      std::error_code ec;
      auto abs = std::filesystem::absolute(cand, ec);
      return ec ? cand : abs.string();
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

struct Family {
  const char* label;
  const char* config_dir;
  std::vector<const char*> names;
};

}  // namespace

std::string home_dir() {
  if (auto h = env("HOME"); h && !h->empty()) return *h;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

ChromeInstall chrome_install() {
  const std::string home = home_dir();
  ChromeInstall out;
  if (auto v = env("LOCALAPPDATA")) out.local = *v;  // taken as it stands, even when empty
  else if (auto x = xdg_env("XDG_DATA_HOME")) out.local = *x;
  else out.local = join(home, ".local/share");

  std::string path_var;
  if (auto p = env("PATH")) path_var = *p;
  else path_var = "/usr/local/bin:/usr/bin:/bin";

  // Google Chrome first; Chromium stands in for it only when no Chrome is installed.
  const Family families[] = {
      {"Google Chrome", "google-chrome", {"google-chrome-stable", "google-chrome"}},
      {"Chromium", "chromium", {"chromium", "chromium-browser"}},
  };
  const Family* chosen = &families[0];
  for (const Family& f : families) {
    for (const char* n : f.names)
      if (auto found = which(n, path_var)) out.exe.push_back(*found);
    if (!out.exe.empty()) {
      chosen = &f;
      break;
    }
  }
  out.label = chosen->label;

  // The browser's own rule: CHROME_CONFIG_HOME when set, else the XDG config folder.
  std::string config;
  if (auto c = env("CHROME_CONFIG_HOME")) config = *c;
  else if (auto x = xdg_env("XDG_CONFIG_HOME")) config = *x;
  else config = join(home, ".config");
  out.root = join(config, chosen->config_dir);
  return out;
}

std::string path_compare_form(std::string_view p) { return posix_normpath(p); }

bool looks_like_switch(std::string_view arg) {
  arg = skip_leading_blanks(arg);
  return !arg.empty() && arg[0] == '-';
}

bool browser_running(const std::string& user_data_dir) {
  // The lock is a symbolic link whose target is "<host>-<pid>"; Chrome leaves it behind when it
  // crashes, so its process is looked for too.
  char target[1024];
  const ssize_t n = ::readlink(join(user_data_dir, "SingletonLock").c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string link(target, static_cast<std::size_t>(n));
  const std::size_t dash = link.rfind('-');
  if (dash == std::string::npos) return true;  // a lock of some other form: held
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || link.substr(0, dash) != host) return true;  // cannot tell
  char* end = nullptr;
  const long pid = std::strtol(link.c_str() + dash + 1, &end, 10);
  if (!end || *end != '\0' || pid <= 0) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void copy_file_times(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), from);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
    throw std::system_error(errno, std::generic_category(), to);
}

namespace {

// "exit status N" or "signal N", from a status of waitpid.
std::string end_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Waits for the process (it is our child: nothing else reaps it) and records its end.
void reap(pid_t pid, std::shared_ptr<StartWatch> watch) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid) {
    watch->ended(false, "unknown");
    return;
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  watch->ended(!ok, end_text(status));
}

// Passes what the process prints on to our standard error for as long as it prints, and keeps
// its first bytes for the watch.
void relay(int fd, std::shared_ptr<StartWatch> watch) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    watch->add_output(std::string_view(buf, static_cast<std::size_t>(n)));
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;  // our standard error is gone: the output is only kept
      done += w;
    }
  }
  ::close(fd);
  watch->output_closed();
}

}  // namespace

std::shared_ptr<const StartWatch> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::system_error(EINVAL, std::generic_category(), "nothing to start");
  // Everything the child touches is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const long max_fd = ::sysconf(_SC_OPEN_MAX);

  int report[2];  // the child writes its errno here when exec fails; closed on exec
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  int output[2];  // the child's standard output and error
  if (::pipe2(output, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw std::system_error(e, std::generic_category(), "pipe");
  }

  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    for (int fd : {report[0], report[1], output[0], output[1]}) ::close(fd);
    throw std::system_error(e, std::generic_category(), "fork");
  }
  if (child == 0) {
    ::close(report[0]);
    ::close(output[0]);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[1]);
    // No handle of ours reaches the browser but the three standard streams.
    bool marked = false;
#ifdef CLOSE_RANGE_CLOEXEC
    marked = ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
#endif
    for (long fd = 3; !marked && fd < max_fd; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(args[0], args.data());
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }

  ::close(report[1]);
  ::close(output[1]);
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    ::close(output[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(child_errno, std::generic_category(), "cannot start " + argv[0]);
  }
  // The process is ours to reap, and its output ours to pass on: two threads that end with it
  // (the relay once the last process holding the output, its children included, is gone).
  auto watch = std::make_shared<StartWatch>();
  try {
    std::thread(reap, child, watch).detach();
  } catch (...) {
    // no thread: the process ends unwatched and waits as a zombie until we end
    ::close(output[0]);
    return watch;
  }
  try {
    std::thread(relay, output[0], watch).detach();
  } catch (...) {
    ::close(output[0]);
    watch->output_closed();
  }
  return watch;
}

}  // namespace platform
