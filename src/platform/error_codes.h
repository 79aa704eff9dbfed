// The Windows result codes that the library and its simulated machine name:
// one table, grouped by family. The logic tests a few of them; the simulated
// machine answers with all of them where the system would. Windows builds
// check every value against the platform's headers (win32/error_codes.cpp).
#pragma once

#include <cstdint>

namespace ov::platform {

// Win32 error codes, as the registry functions return them (LSTATUS).
inline constexpr std::int32_t kErrorSuccess = 0;             // ERROR_SUCCESS
inline constexpr std::int32_t kErrorFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr std::int32_t kErrorAccessDenied = 5;        // ERROR_ACCESS_DENIED
inline constexpr std::int32_t kErrorInvalidHandle = 6;       // ERROR_INVALID_HANDLE
inline constexpr std::int32_t kErrorInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
inline constexpr std::int32_t kErrorMoreData = 234;          // ERROR_MORE_DATA
inline constexpr std::int32_t kErrorDatatypeMismatch = 1629; // ERROR_DATATYPE_MISMATCH
inline constexpr std::int32_t kErrorUnsupportedType = 1630;  // ERROR_UNSUPPORTED_TYPE

// Configuration-manager results (CONFIGRET).
inline constexpr std::uint32_t kCrSuccess = 0x00;             // CR_SUCCESS
inline constexpr std::uint32_t kCrInvalidPointer = 0x03;      // CR_INVALID_POINTER
inline constexpr std::uint32_t kCrInvalidFlag = 0x04;         // CR_INVALID_FLAG
inline constexpr std::uint32_t kCrNoSuchDevnode = 0x0D;       // CR_NO_SUCH_DEVNODE
inline constexpr std::uint32_t kCrFailure = 0x13;             // CR_FAILURE
inline constexpr std::uint32_t kCrBufferSmall = 0x1A;         // CR_BUFFER_SMALL
inline constexpr std::uint32_t kCrInvalidData = 0x1F;         // CR_INVALID_DATA
inline constexpr std::uint32_t kCrNoSuchValue = 0x25;         // CR_NO_SUCH_VALUE
inline constexpr std::uint32_t kCrInvalidMachineName = 0x2F;  // CR_INVALID_MACHINENAME
inline constexpr std::uint32_t kCrAccessDenied = 0x33;        // CR_ACCESS_DENIED
inline constexpr std::uint32_t kCrInvalidProperty = 0x35;     // CR_INVALID_PROPERTY

// COM results (HRESULT); failed() tells a failure from a success.
using HResult = std::int32_t;
inline constexpr bool failed(HResult hr) { return hr < 0; }
inline constexpr HResult hresult(std::uint32_t bits) { return static_cast<HResult>(bits); }

inline constexpr HResult kSOk = 0;                                    // S_OK
inline constexpr HResult kSFalse = 1;                                 // S_FALSE
inline constexpr HResult kWbemSFalse = 1;                             // WBEM_S_FALSE
inline constexpr HResult kENoInterface = hresult(0x80004002u);        // E_NOINTERFACE
inline constexpr HResult kEPointer = hresult(0x80004003u);            // E_POINTER
inline constexpr HResult kEFail = hresult(0x80004005u);               // E_FAIL
inline constexpr HResult kEOutOfMemory = hresult(0x8007000Eu);        // E_OUTOFMEMORY
inline constexpr HResult kEInvalidArg = hresult(0x80070057u);         // E_INVALIDARG
inline constexpr HResult kRpcEChangedMode = hresult(0x80010106u);     // RPC_E_CHANGED_MODE
inline constexpr HResult kRpcETooLate = hresult(0x80010119u);         // RPC_E_TOO_LATE
inline constexpr HResult kDispEBadIndex = hresult(0x8002000Bu);       // DISP_E_BADINDEX
inline constexpr HResult kDispEArrayIsLocked = hresult(0x8002000Du);  // DISP_E_ARRAYISLOCKED
inline constexpr HResult kRegdbEClassNotReg = hresult(0x80040154u);   // REGDB_E_CLASSNOTREG
inline constexpr HResult kWbemEFailed = hresult(0x80041001u);         // WBEM_E_FAILED
inline constexpr HResult kWbemENotFound = hresult(0x80041002u);       // WBEM_E_NOT_FOUND
inline constexpr HResult kWbemETypeMismatch = hresult(0x80041005u);   // WBEM_E_TYPE_MISMATCH
inline constexpr HResult kWbemEInvalidParameter = hresult(0x80041008u);  // WBEM_E_INVALID_PARAMETER
inline constexpr HResult kWbemEInvalidNamespace = hresult(0x8004100Eu);  // WBEM_E_INVALID_NAMESPACE
inline constexpr HResult kWbemEInvalidQuery = hresult(0x80041017u);      // WBEM_E_INVALID_QUERY
inline constexpr HResult kWbemEInvalidQueryType = hresult(0x80041018u);  // WBEM_E_INVALID_QUERY_TYPE
inline constexpr HResult kWbemEInvalidMethod = hresult(0x8004102Eu);     // WBEM_E_INVALID_METHOD

}  // namespace ov::platform
