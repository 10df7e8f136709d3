// The names of the contract's result codes, for messages and JSON.
#pragma once

#include <string>

#include "plugin/contract/fx_result.h"

// "FX_E_EXISTS" and so on; a code outside the contract as its hexadecimal value.
std::string ResultName(FxResult result);
