// A command module's form values as one configuration record: all N value
// texts of its parameter table, read back only as a record of N texts
// (settings/cfgstore.h: another count gives 1033 and keeps the values).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "settings/cfgstore.h"
#include "shell/params.h"

namespace drav {

template <std::size_t N>
StatusCode cfg_save_param_table(const ParamTable<N>& t) {
    StatusCode status = 0;
    CFG_WRITE_RECORD(static_cast<std::int32_t>(N), std::span<const FixedText<80>>(t.values), status);
    return status;
}

template <std::size_t N>
StatusCode cfg_load_param_table(ParamTable<N>& t) {
    StatusCode status = 0;
    CFG_READ_RECORD(static_cast<std::int32_t>(N), std::span<FixedText<80>>(t.values),
                    std::span<float>(t.numbers), status);
    return status;
}

}  // namespace drav
