#include "platform/signature.h"

#include <windows.h>

#include "platform/wide_text_win.h"
#include <softpub.h>
#include <wintrust.h>

#include <string>

namespace platform {

namespace {

}  // namespace

// Authenticode through WinVerifyTrust, without any user interface. Revocation is not checked:
// behind many proxies the revocation servers cannot be reached, and a valid chain to a trusted
// root is what tells a real update from a planted one.
Signature check_signature(const std::string& utf8_path) {
  const std::wstring path = widen(utf8_path);
  if (path.empty()) return Signature::invalid;

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_SAFER_FLAG;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status == ERROR_SUCCESS ? Signature::valid : Signature::invalid;
}

bool shell_opens_downloads() { return true; }

}  // namespace platform
