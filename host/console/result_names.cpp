/*
 * Maps result codes to their symbolic names by a linear search through a fixed table.
 */
#include "host/console/result_names.h"

#include <fmt/format.h>

#include <array>
#include <utility>

std::string ResultName(FxResult result) {
    // The size must match the entries: too small does not compile, too large leaves an entry with
    // a null name.
    static constexpr std::array<std::pair<FxResult, const char*>, 10> kNames = {{
        {FX_OK, "FX_OK"},
        {FX_E_FAIL, "FX_E_FAIL"},
        {FX_E_NOTIMPL, "FX_E_NOTIMPL"},
        {FX_E_NOUI, "FX_E_NOUI"},
        {FX_E_BADDEST, "FX_E_BADDEST"},
        {FX_E_INVALIDARG, "FX_E_INVALIDARG"},
        {FX_E_EXISTS, "FX_E_EXISTS"},
        {FX_E_NOTFOUND, "FX_E_NOTFOUND"},
        {FX_E_ACCESS, "FX_E_ACCESS"},
        {FX_E_ENDOFLIST, "FX_E_ENDOFLIST"},
    }};
    for (const auto& [code, name] : kNames) {
        if (code == result)
            return name;
    }
    // A code the table lacks prints in uppercase hexadecimal, as 255 gives "0xFF".
    return fmt::format("0x{:X}", static_cast<unsigned long>(result));
}
