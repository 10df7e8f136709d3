// Result codes of the host contract. Every host-facing operation that can fail returns one of
// these as a 64-bit value: the 32-bit code zero-extended, so failures are positive numbers.
#pragma once

using FxResult = long;

inline constexpr FxResult FX_OK = 0;
inline constexpr FxResult FX_E_FAIL = 0xC0000002L;
inline constexpr FxResult FX_E_NOTIMPL = 0xC0000003L;
inline constexpr FxResult FX_E_NOUI = 0xC0000004L;
inline constexpr FxResult FX_E_BADDEST = 0xC0000007L;
inline constexpr FxResult FX_E_INVALIDARG = 0xC000000AL;
inline constexpr FxResult FX_E_EXISTS = 0xC000000DL;
inline constexpr FxResult FX_E_NOTFOUND = 0xC000000EL;
inline constexpr FxResult FX_E_ACCESS = 0xC0000010L;
inline constexpr FxResult FX_E_ENDOFLIST = 0xD0000001L;
