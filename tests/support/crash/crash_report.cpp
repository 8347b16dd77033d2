// Linked into every Linux test program: a test that dies of a signal first writes what it met
// to standard error (the signal, its code and address, the mapping that holds the address, and
// the stack), so that a crash on a CI machine can be read from the log alone. The signal is
// then raised again with its default action, so the test still ends as it would have.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

struct Named {
  int sig;
  const char* name;
};
constexpr Named kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}};

void put(const char* s) {
  if (write(STDERR_FILENO, s, strlen(s)) < 0) return;
}

// Writes v in hexadecimal.
void put_hex(std::uintptr_t v) {
  char buf[2 + 2 * sizeof v + 1];
  char* p = buf + sizeof buf;
  *--p = '\0';
  do {
    *--p = "0123456789abcdef"[v & 0xf];
    v >>= 4;
  } while (v);
  *--p = 'x';
  *--p = '0';
  put(p);
}

void put_dec(long v) {
  char buf[24];
  char* p = buf + sizeof buf;
  *--p = '\0';
  const bool negative = v < 0;
  unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (negative) *--p = '-';
  put(p);
}

// The line of /proc/self/maps whose range holds addr ("start-end perms offset dev inode path").
void put_mapping(std::uintptr_t addr) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  static char line[4096];
  std::size_t len = 0;
  char c;
  while (read(fd, &c, 1) == 1) {
    if (c != '\n') {
      if (len + 1 < sizeof line) line[len++] = c;
      continue;
    }
    line[len] = '\0';
    char* end = nullptr;
    const std::uintptr_t lo = strtoull(line, &end, 16);
    const std::uintptr_t hi = (end && *end == '-') ? strtoull(end + 1, nullptr, 16) : 0;
    if (addr >= lo && addr < hi) {
      put("  mapped at: ");
      put(line);
      put("\n");
      break;
    }
    len = 0;
  }
  close(fd);
}

void report(int sig, siginfo_t* info, void*) {
  put("\n*** fatal signal ");
  put_dec(sig);
  for (const Named& n : kSignals)
    if (n.sig == sig) {
      put(" (");
      put(n.name);
      put(")");
    }
  put(" in process ");
  put_dec(getpid());
  put(", code ");
  put_dec(info->si_code);
  // a code above zero is the kernel's own (a fault at an address); others were sent
  if (info->si_code > 0 && sig != SIGABRT) {
    put(", address ");
    put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    put("\n");
    put_mapping(reinterpret_cast<std::uintptr_t>(info->si_addr));
  } else {
    put(", sent by process ");
    put_dec(info->si_pid);
    put("\n");
  }
  void* frames[64];
  const int n = backtrace(frames, 64);
  put("  stack:\n");
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
  // the default action now: the test ends by this signal, as it would have without us
  signal(sig, SIG_DFL);
  raise(sig);
}

struct Install {
  Install() {
    // backtrace loads its unwinder on first use; that must not happen inside the handler
    void* frame[1];
    backtrace(frame, 1);
    // an overflowed stack is reported too: the handler runs on a stack of its own
    static char alt[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt;
    ss.ss_size = sizeof alt;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_sigaction = report;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (const Named& n : kSignals) sigaction(n.sig, &sa, nullptr);
  }
} install;

}  // namespace
