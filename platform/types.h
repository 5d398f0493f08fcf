// SPDX-License-Identifier: GPL-3.0-or-later
// Basic types of the platform layer: sized integers under the names the design uses,
// window handles and message parameters. Every other platform header includes this one.
#pragma once

#include <cstdint>

namespace platform {

using ULONG = std::uint32_t;   // 32-bit unsigned
using LONG = std::int32_t;     // 32-bit signed
using USHORT = std::uint16_t;  // 16-bit unsigned
using SHORT = std::int16_t;    // 16-bit signed
using UCHAR = std::uint8_t;    // one byte of code-page text
using BOOL = std::uint32_t;    // 0 false, 1 true
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif

using HWND = std::uint32_t;        // window handle; 0 is no window
using HAB = std::uint32_t;         // anchor block: the calling thread's platform session; 0 is none
using HMQ = std::uint32_t;         // message queue handle; 0 is none
using MPARAM = std::uintptr_t;     // message parameter, pointer-sized
using MRESULT = std::uintptr_t;    // message result, pointer-sized

inline constexpr ULONG WM_USER = 0x1000;  // first private message number

// Builds and takes apart message parameters.
constexpr MPARAM MPFROMLONG(ULONG v) { return static_cast<MPARAM>(v); }
constexpr MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
constexpr ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(mp); }
constexpr USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(mp & 0xFFFF); }
constexpr USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((mp >> 16) & 0xFFFF); }
inline MPARAM MPFROMP(const void* p) { return reinterpret_cast<MPARAM>(p); }
template <typename T> T* PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<T*>(mp); }

}  // namespace platform
