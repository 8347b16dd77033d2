// Whether a downloaded program carries a valid code signature that the system trusts and that
// names our publisher, so that the update is started only when it checks out.
#pragma once

#include <string>

namespace platform {

enum class Signature {
  valid,        // signed, the system trusts the signer, and the signer is the publisher
  invalid,      // unsigned, tampered with, revoked, signed by someone the system does not trust,
                // or signed by anyone but the publisher
  unsupported,  // this system has no such check: never start the file
};

// `utf8_path` names the file to check; `publisher` is the common name the signer's certificate
// must carry, to the character. Blocks while the system checks the certificates' revocation,
// which can reach the network: never call it on the GUI thread.
Signature check_signature(const std::string& utf8_path, const std::string& publisher);

// Whether a downloaded update is handed to the shell's open action here (Windows). Elsewhere a
// download is never started nor opened: only its folder is shown.
bool shell_opens_downloads();

}  // namespace platform
