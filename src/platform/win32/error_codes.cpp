// The result-code table of the platform layer is the platform's own: every
// value the library and the simulated machine use is checked here against the
// system headers, so a wrong code fails the Windows build.
#include <windows.h>
#include <cfgmgr32.h>
#include <wbemcli.h>

#include "platform/error_codes.h"

namespace {

using namespace ov::platform;

// Compares constants at compile time and produces no running code. Three separate numberings are
// covered: Win32 error codes, the configuration manager's CONFIGRET values and COM-style HRESULTs.
// A number means something only within its own family, so a result must be compared with constants
// of the family its call returns.
static_assert(kErrorSuccess == ERROR_SUCCESS);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(kErrorInvalidParameter == ERROR_INVALID_PARAMETER);
// Registry reads report a buffer that is too small with this code; the configuration manager's
// counterpart is CR_BUFFER_SMALL, checked below.
static_assert(kErrorMoreData == ERROR_MORE_DATA);
static_assert(kErrorDatatypeMismatch == ERROR_DATATYPE_MISMATCH);
static_assert(kErrorUnsupportedType == ERROR_UNSUPPORTED_TYPE);
static_assert(kCrSuccess == CR_SUCCESS);
static_assert(kCrInvalidPointer == CR_INVALID_POINTER);
static_assert(kCrInvalidFlag == CR_INVALID_FLAG);
static_assert(kCrNoSuchDevnode == CR_NO_SUCH_DEVNODE);
static_assert(kCrFailure == CR_FAILURE);
static_assert(kCrBufferSmall == CR_BUFFER_SMALL);
static_assert(kCrInvalidData == CR_INVALID_DATA);
static_assert(kCrNoSuchValue == CR_NO_SUCH_VALUE);
static_assert(kCrInvalidMachineName == CR_INVALID_MACHINENAME);
// Shares its meaning but not its number with ERROR_ACCESS_DENIED: 0x33 here against 5 there.
static_assert(kCrAccessDenied == CR_ACCESS_DENIED);
static_assert(kCrInvalidProperty == CR_INVALID_PROPERTY);
// From here on the system's value is cast to HResult, so both sides are compared in the layer's
// own type.
static_assert(kSOk == static_cast<HResult>(S_OK));
static_assert(kSFalse == static_cast<HResult>(S_FALSE));
// WBEM_S_FALSE equals S_FALSE, both 1. It is a success code, so a test for failure alone does not
// notice it.
static_assert(kWbemSFalse == static_cast<HResult>(WBEM_S_FALSE));
static_assert(kENoInterface == static_cast<HResult>(E_NOINTERFACE));
static_assert(kEPointer == static_cast<HResult>(E_POINTER));
static_assert(kEFail == static_cast<HResult>(E_FAIL));
static_assert(kEOutOfMemory == static_cast<HResult>(E_OUTOFMEMORY));
static_assert(kEInvalidArg == static_cast<HResult>(E_INVALIDARG));
static_assert(kRpcEChangedMode == static_cast<HResult>(RPC_E_CHANGED_MODE));
static_assert(kRpcETooLate == static_cast<HResult>(RPC_E_TOO_LATE));
static_assert(kDispEBadIndex == static_cast<HResult>(DISP_E_BADINDEX));
static_assert(kDispEArrayIsLocked == static_cast<HResult>(DISP_E_ARRAYISLOCKED));
static_assert(kRegdbEClassNotReg == static_cast<HResult>(REGDB_E_CLASSNOTREG));
// WMI has its own general failure, distinct from E_FAIL, so a check for one does not catch the
// other.
static_assert(kWbemEFailed == static_cast<HResult>(WBEM_E_FAILED));
static_assert(kWbemENotFound == static_cast<HResult>(WBEM_E_NOT_FOUND));
static_assert(kWbemETypeMismatch == static_cast<HResult>(WBEM_E_TYPE_MISMATCH));
static_assert(kWbemEInvalidParameter == static_cast<HResult>(WBEM_E_INVALID_PARAMETER));
static_assert(kWbemEInvalidNamespace == static_cast<HResult>(WBEM_E_INVALID_NAMESPACE));
static_assert(kWbemEInvalidQuery == static_cast<HResult>(WBEM_E_INVALID_QUERY));
static_assert(kWbemEInvalidQueryType == static_cast<HResult>(WBEM_E_INVALID_QUERY_TYPE));
static_assert(kWbemEInvalidMethod == static_cast<HResult>(WBEM_E_INVALID_METHOD));

}  // namespace
