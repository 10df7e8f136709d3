// Who this plug-in is to the host: the fixed 16-byte identifier that GetPluginUID answers and
// every source record carries. The library also exports it as CUSBManager::m_uidManager.
#pragma once

inline constexpr unsigned char kPluginUid[16] = {0x5a, 0x41, 0x44, 0x2d, 0x75, 0x73, 0x62, 0x73,
                                                 0x9c, 0x3e, 0x41, 0x7b, 0x8f, 0x02, 0xd6, 0x11};
