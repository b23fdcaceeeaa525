#include "ui/param_block.h"

#include "support/str.h"

namespace drav {

std::string param_text(std::span<const FixedText<80>> values, std::span<const std::string> whole,
                       std::size_t i) {
    if (i >= values.size()) return {};
    const std::string_view value = text_trim(values[i].view());
    if (i < whole.size() && !whole[i].empty() && file_name_shown(whole[i], values[i].size()) == value)
        return whole[i];
    return std::string(value);
}

float param_initial_number(TextIn value) {
    // Table values are blank padded: "Y" is a yes whatever follows it.
    const TextIn used = value.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(value)));
    if (used == "Y" || used == "y") return 1.0F;
    float number = 0.0F;
    if (!str_real_value(value, number)) number = 0.0F;
    return number;
}

}  // namespace drav
