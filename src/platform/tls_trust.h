// Where the HTTP client finds the certificates it trusts, which differs by system: the CA bundle
// of the distribution here, the system's certificate store on Windows.
#pragma once

namespace platform {

struct TlsTrust {
  // Verify servers against the system's own certificate store.
  bool native_ca = false;
  // Check revocation where it can be checked, without failing when the revocation servers
  // cannot be reached (as behind many proxies).
  bool revoke_best_effort = false;
};

// What this system needs of the HTTP client to verify servers as the system itself does.
TlsTrust tls_trust();

}  // namespace platform
