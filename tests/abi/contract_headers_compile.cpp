#include "plugin/contract/fx_interfaces.h"
#include "plugin/contract/fx_layout_checks.h"
#include "plugin/contract/fx_result.h"
#include "plugin/contract/fx_types.h"
