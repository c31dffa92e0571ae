#pragma once

#include <QtGlobal>

// The record signatures and field values of the ZIP format that the archive's writer and reader share.
namespace zipformat {

inline constexpr quint32 kLocalHeader = 0x04034b50;
inline constexpr quint32 kCentralHeader = 0x02014b50;
inline constexpr quint32 kEnd = 0x06054b50;
inline constexpr quint32 kEnd64 = 0x06064b50;
inline constexpr quint32 kEnd64Locator = 0x07064b50;
inline constexpr quint16 kStored = 0;
inline constexpr quint16 kDeflated = 8;
// A 32-bit size or offset that says "see the ZIP64 field".
inline constexpr quint32 kMax32 = 0xffffffffu;
inline constexpr quint16 kZip64ExtraId = 0x0001;
inline constexpr quint8 kHostUnix = 3;

} // namespace zipformat
