// The Windows side of the download core's platform helpers, run under wine in a Russian locale
// (ANSI code page 1251, whose system texts are not ASCII): error texts come out as UTF-8, the
// temporary files of a download carry the hidden attribute, TLS trusts the system's store.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/tls_trust.h"

namespace fs = std::filesystem;

namespace {

int passed = 0, failed = 0;

void check(bool ok, const char* what, const std::string& detail = {}) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s %s\n", what, detail.c_str());
  }
}

bool valid_utf8(const std::string& s) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
}

bool has_non_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  return out;
}

}  // namespace

int main() {
  // the fault itself: the runtime's own text is in the ANSI code page, not UTF-8
  const std::error_code not_found(ERROR_FILE_NOT_FOUND, std::system_category());
  check(GetACP() == 1251, "the locale gives code page 1251", std::to_string(GetACP()));
  check(!valid_utf8(not_found.message()), "the runtime's text is not UTF-8 here", hex(not_found.message()));

  const std::string text = platform::error_text(not_found);
  check(valid_utf8(text) && has_non_ascii(text), "a system error's text is UTF-8", hex(text));
  check(!text.empty() && text.back() != '\n' && text.back() != '\r', "no line break at its end", hex(text));

  // a real failure of the file system, as the job meets it
  const fs::path root = fs::temp_directory_path() / "boardlift-platform-texts";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root);
  std::ofstream(root / "file") << "x";
  fs::create_directories(root / "file" / "sub", ec);
  check(static_cast<bool>(ec), "a folder under a file cannot be made");
  check(valid_utf8(platform::error_text(ec)), "its text is UTF-8", hex(platform::error_text(ec)));
  check(valid_utf8(platform::errno_text(ENOENT)) && !platform::errno_text(ENOENT).empty(),
        "a C runtime error's text is UTF-8", hex(platform::errno_text(ENOENT)));

  // temporary files with a leading dot are hidden, others are not; a rename keeps the
  // attribute, which is why a finished file is made visible first
  const fs::path tmp = root / ".42-1f.part.mp4";
  const fs::path plain = root / "43.jpg";
  std::ofstream(tmp) << "part";
  std::ofstream(plain) << "pic";
  platform::hide_if_dotted(tmp);
  platform::hide_if_dotted(plain);
  check(platform::is_hidden(tmp), "a dotted temporary file is hidden");
  check(!platform::is_hidden(plain), "a saved picture is not");
  fs::rename(tmp, root / ".moved");
  check(platform::is_hidden(root / ".moved"), "the attribute goes along with a rename");
  platform::set_hidden(root / ".moved", false);
  fs::rename(root / ".moved", root / "42.mp4");
  check(!platform::is_hidden(root / "42.mp4"), "a finished file is visible");
  platform::set_hidden(root / "absent", true);  // nothing there: nothing happens

  const platform::TlsTrust trust = platform::tls_trust();
  check(trust.native_ca && trust.revoke_best_effort, "TLS trusts the system store, revocation best effort");

  fs::remove_all(root, ec);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
