#include "platform/signature.h"

#include <windows.h>

#include "platform/wide_text_win.h"
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

namespace platform {

namespace {

// The common name of the certificate's subject, or "" when it has none.
std::wstring common_name(PCCERT_CONTEXT cert) {
  char oid[] = szOID_COMMON_NAME;
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
  if (n <= 1) return {};
  std::wstring name(n, L'\0');
  CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, oid, name.data(), n);
  name.resize(n - 1);  // the closing zero
  return name;
}

// The certificate of the file's first signer, from the state of a verification that passed.
PCCERT_CONTEXT signer_certificate(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  if (!data) return nullptr;
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain) return nullptr;
  return signer->pasCertChain[0].pCert;
}

}  // namespace

// Authenticode through WinVerifyTrust, without any user interface. Revocation is checked for the
// whole chain but its root (a root is trusted by being in the store, not by a list): a stolen and
// revoked signing key is exactly what a planted update would carry. When the revocation servers
// cannot be reached the check fails, and the file is not started: its folder is shown instead.
// A chain the system trusts is not enough: the signer must be the publisher, so that another
// vendor's signed program at the update address is never run. With an open handle of the file
// the check reads the file through that handle, not by its name.
static Signature verify(const std::string& utf8_path, HANDLE handle, const std::string& publisher) {
  const std::wstring path = widen(utf8_path);
  const std::wstring want = widen(publisher);
  if (path.empty() || want.empty()) return Signature::invalid;

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  file.hFile = handle;

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_SAFER_FLAG | WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  bool ours = false;
  if (status == ERROR_SUCCESS) {
    const PCCERT_CONTEXT cert = signer_certificate(data.hWVTStateData);
    ours = cert && common_name(cert) == want;
  }

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return ours ? Signature::valid : Signature::invalid;
}

Signature check_signature(const std::string& utf8_path, const std::string& publisher) {
  return verify(utf8_path, nullptr, publisher);
}

// Open for reading, sharing reading only: no writer, rename or removal gets through while it is
// open, and the open fails while anything else has the file open for writing or removal.
// Starting the program still works, since a start only reads the file.
HeldFile::HeldFile(const std::string& utf8_path) : path_(utf8_path) {
  const std::wstring path = widen(utf8_path);
  if (path.empty()) return;
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = h;
}

HeldFile::~HeldFile() { release(); }

bool HeldFile::held() const { return handle_ != nullptr; }

Signature HeldFile::check_signature(const std::string& publisher) const {
  return held() ? verify(path_, static_cast<HANDLE>(handle_), publisher) : Signature::invalid;
}

void HeldFile::release() {
  if (!handle_) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool shell_opens_downloads() { return true; }

}  // namespace platform
