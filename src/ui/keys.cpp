/*
 * Turns special keys and Alt combinations into raw key codes, and raw codes into logical keys
 * through a table that can be rebound while running. The two steps are independent: the ev_
 * functions only compute codes, while UI_TRANSLATE_KEY looks a code up in the shared g_bindings
 * that UI_DEFINE_KEY and key_bindings_reset change. Each list in that table ends at its first 0.
 */
#include "ui/keys.h"

#include <initializer_list>

namespace drav {

namespace {

constexpr KeyBindings initial_bindings() {
    KeyBindings b{};
    auto set = [&b](std::int32_t logical, std::initializer_list<std::int32_t> raws) {
        // Logical -1 is row 0 and -13 is row 12. Entries not set stay 0 from the initialiser and
        // so end the list.
        auto& list = b.raw[static_cast<std::size_t>(-logical - 1)];
        std::size_t i = 0;
        for (std::int32_t r : raws) list[i++] = r;
    };
    set(kKeyEsc, {27});
    set(kKeyEnter, {13});
    set(kKeyHelp, {kRawF1});
    set(kKeyEditCut, {kRawCtrlEnd, 11});
    set(kKeyLeft, {kRawLeft});
    set(kKeyRight, {kRawRight});
    set(kKeyDelete, {kRawDelete});
    set(kKeyBackspace, {8, 127});
    set(kKeyInsert, {1, kRawInsert});
    set(kKeyHome, {kRawHome});
    set(kKeyEnd, {kRawEnd, 5});
    set(kKeyPrint, {16});
    set(kKeyEditUndo, {21});
    return b;
}

constinit KeyBindings g_bindings = initial_bindings();

struct SpecialKey {
    int vk;
    std::int32_t plain;
    std::int32_t shifted;
    std::int32_t ctrl;  // 0: none
};

// The function keys are missing because their codes are consecutive and are computed instead.
constexpr SpecialKey kSpecialKeys[] = {
    {kVkHome, kRawHome, kRawHome, kRawCtrlHome},
    {kVkUp, kRawUp, kRawUp, kRawCtrlUp},
    {kVkPrior, kRawPageUp, kRawPageUp, kRawCtrlPageUp},
    {kVkLeft, kRawLeft, kRawLeft, kRawCtrlLeft},
    {kVkRight, kRawRight, kRawRight, kRawCtrlRight},
    {kVkEnd, kRawEnd, kRawEnd, kRawCtrlEnd},
    {kVkDown, kRawDown, kRawDown, kRawCtrlDown},
    {kVkNext, kRawPageDown, kRawPageDown, kRawCtrlPageDown},
    {kVkInsert, kRawInsert, kRawInsert, 0},
    {kVkDelete, kRawDelete, kRawDelete, 0},
};

}  // namespace

std::int32_t ev_special_key_code(int vk, bool shift, bool ctrl) {
    // Covers F1 to F10 only; F11 and F12 fall through to 0. Ctrl+F3 gives 350 + 2 = 352.
    if (vk >= kVkF1 && vk < kVkF1 + 10) {
        const int i = vk - kVkF1;
        if (shift) return kRawShiftF1 + i;
        if (ctrl) return kRawCtrlF1 + i;
        return kRawF1 + i;
    }
    for (const SpecialKey& k : kSpecialKeys) {
        if (k.vk != vk) continue;
        if (shift) return k.shifted;
        if (ctrl) return k.ctrl;
        return k.plain;
    }
    return 0;
}

std::int32_t ev_alt_key_code(int character) {
    if (character >= 'A' && character <= 'Z') return kRawAltA + (character - 'A');
    if (character >= 'a' && character <= 'p') return kRawAltA + (character - 'a');
    return 0;
}

KeyBindings& key_bindings() { return g_bindings; }

void key_bindings_reset() { g_bindings = initial_bindings(); }

std::int32_t UI_DEFINE_KEY(std::int32_t logical, std::span<const std::int32_t> raws,
                           std::int32_t n) {
    if (logical > -1 || logical < -kLogicalKeys) return -1;
    if (n < 0 || n >= kBindingsPerKey + 1 || raws.size() < static_cast<std::size_t>(n)) return -1;
    auto& list = g_bindings.raw[static_cast<std::size_t>(-logical - 1)];
    // Cleared only after all checks, so a refused call changes nothing, and no old code survives
    // behind a shorter new list.
    list.fill(0);
    for (std::int32_t i = 0; i < n; ++i)
        list[static_cast<std::size_t>(i)] = raws[static_cast<std::size_t>(i)];
    return 0;
}

std::int32_t UI_TRANSLATE_KEY(std::int32_t code) {
    for (int k = 0; k < kLogicalKeys; ++k) {
        for (std::int32_t raw : g_bindings.raw[static_cast<std::size_t>(k)]) {
            // Because 0 ends a list, code 0 never matches and comes back unchanged.
            if (raw == 0) break;
            // At the start 127 is found in row 7 and gives -8, Backspace.
            if (raw == code) return -(k + 1);
        }
    }
    return code;
}

}  // namespace drav
