// Compiles the layout checks into the library, so a contract mismatch fails the build.
#include "plugin/contract/fx_layout_checks.h"
