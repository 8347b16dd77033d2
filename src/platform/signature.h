// Whether a downloaded program carries a valid code signature that the system trusts and that
// names our publisher, so that the update is started only when it checks out; and the hold on
// the file from its check until its start, so that the bytes checked are the bytes started.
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

// A downloaded file held open from its check until it has been started. On Windows it is open
// for reading and shares only reading: while it is held nothing can write to it, replace it,
// rename it or remove it, and a file that something still has open for writing cannot be held
// at all. Elsewhere a download is never started (shell_opens_downloads), and the file is only
// kept open. Released by release() or when the object goes.
class HeldFile {
 public:
  explicit HeldFile(const std::string& utf8_path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Whether the file is held now.
  bool held() const;
  // check_signature() of the bytes of the held file, read through the hold itself; invalid when
  // nothing is held. Blocks as check_signature() does.
  Signature check_signature(const std::string& publisher) const;
  // Lets the file go (nothing happens when it is not held).
  void release();

 private:
  std::string path_;
  void* handle_ = nullptr;  // the system's handle of the open file
};

// Whether a downloaded update is handed to the shell's open action here (Windows). Elsewhere a
// download is never started nor opened: only its folder is shown.
bool shell_opens_downloads();

}  // namespace platform
