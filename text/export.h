// Marks a symbol as part of the library's exported interface. Everything else stays hidden;
// the linker version script (usbsource.map) is the final list.
#pragma once

#define FX_EXPORT __attribute__((visibility("default")))
