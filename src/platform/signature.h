// Whether a downloaded program carries a valid code signature that the system trusts, so that
// the update is started only when it checks out.
#pragma once

#include <string>

namespace platform {

enum class Signature {
  valid,        // signed, and the system trusts the signer
  invalid,      // unsigned, tampered with, or signed by someone the system does not trust
  unsupported,  // this system has no such check: never start the file
};

// `utf8_path` names the file to check.
Signature check_signature(const std::string& utf8_path);

// Whether a downloaded update is handed to the shell's open action here (Windows). Elsewhere a
// download is never started nor opened: only its folder is shown.
bool shell_opens_downloads();

}  // namespace platform
