// Key codes and key bindings.
//
// A raw key code is the character of a character key (Enter 13, Esc 27,
// Backspace 8, Tab 9, Ctrl+A to Ctrl+Z 1 to 26, printable characters as
// themselves) or 256 plus the PC scan code of a special key:
//
//   key          plain   Shift   Ctrl
//   F1 .. F10    315..   340..   350..
//   Home         327     327     375
//   Up           328     328     397
//   Page Up      329     329     388
//   Left         331     331     371
//   Right        333     333     372
//   End          335     335     373
//   Down         336     336     401
//   Page Down    337     337     374
//   Insert       338     338     none
//   Delete       339     339     none
//   Alt+A..Alt+Z 272..297; Alt+a..Alt+p 272..287; Alt+q..z, F11, F12: none
//
// With Shift and Ctrl both held the Shift column applies.
//
// The key bindings map raw codes to the 13 logical keys -1 .. -13; readers
// translate every key code through them (UI_TRANSLATE_KEY).  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace drav {

// ---- Virtual keys of key-down and key-up messages (as the window reports them) ----

constexpr int kVkCancel = 0x03;  // Ctrl+Break
constexpr int kVkBack = 0x08;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;  // Alt
constexpr int kVkPause = 0x13;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkPrior = 0x21;  // Page Up
constexpr int kVkNext = 0x22;   // Page Down
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
// Letters are their upper-case character ('A' .. 'Z'), digits '0' .. '9'.
constexpr int kVkF1 = 0x70;  // F1 .. F12 follow in order
constexpr int kVkF12 = 0x7B;

// ---- Raw codes of special keys ----------------------------------------------------

constexpr std::int32_t kRawF1 = 315;
constexpr std::int32_t kRawShiftF1 = 340;
constexpr std::int32_t kRawCtrlF1 = 350;
constexpr std::int32_t kRawHome = 327;
constexpr std::int32_t kRawUp = 328;
constexpr std::int32_t kRawPageUp = 329;
constexpr std::int32_t kRawLeft = 331;
constexpr std::int32_t kRawRight = 333;
constexpr std::int32_t kRawEnd = 335;
constexpr std::int32_t kRawDown = 336;
constexpr std::int32_t kRawPageDown = 337;
constexpr std::int32_t kRawInsert = 338;
constexpr std::int32_t kRawDelete = 339;
constexpr std::int32_t kRawCtrlLeft = 371;
constexpr std::int32_t kRawCtrlRight = 372;
constexpr std::int32_t kRawCtrlEnd = 373;
constexpr std::int32_t kRawCtrlPageDown = 374;
constexpr std::int32_t kRawCtrlHome = 375;
constexpr std::int32_t kRawCtrlPageUp = 388;
constexpr std::int32_t kRawCtrlUp = 397;
constexpr std::int32_t kRawCtrlDown = 401;
constexpr std::int32_t kRawAltA = 272;

// The raw code of a special key pressed with the remembered Shift and Ctrl
// states (table above); 0 when the key has none.
std::int32_t ev_special_key_code(int vk, bool shift, bool ctrl);
// The raw code of Alt with a character; 0 when it has none.
std::int32_t ev_alt_key_code(int character);

// ---- Logical keys ---------------------------------------------------------------------

constexpr std::int32_t kKeyEsc = -1;
constexpr std::int32_t kKeyEnter = -2;
constexpr std::int32_t kKeyHelp = -3;
constexpr std::int32_t kKeyEditCut = -4;    // line editing: cut to the end
constexpr std::int32_t kKeyLeft = -5;
constexpr std::int32_t kKeyRight = -6;
constexpr std::int32_t kKeyDelete = -7;
constexpr std::int32_t kKeyBackspace = -8;
constexpr std::int32_t kKeyInsert = -9;     // insert/overwrite toggle
constexpr std::int32_t kKeyHome = -10;
constexpr std::int32_t kKeyEnd = -11;
constexpr std::int32_t kKeyPrint = -12;
constexpr std::int32_t kKeyEditUndo = -13;  // line editing

constexpr int kLogicalKeys = 13;
constexpr int kBindingsPerKey = 7;

// Logical key -(i+1) is bound to raw[i][0..], up to the first 0 entry.
struct KeyBindings {
    std::array<std::array<std::int32_t, kBindingsPerKey>, kLogicalKeys> raw{};
};

KeyBindings& key_bindings();
// The bindings at start (ESC 27, ENTER 13, help F1, ...).
void key_bindings_reset();

// Bind the n raw codes raws[0..n-1] to the logical code, replacing its list
// (n = 0 removes all its bindings).  0, or -1 (nothing changed) when the
// logical code is not one of -1 .. -13, n is negative or above 7, or raws
// holds fewer than n codes.
std::int32_t UI_DEFINE_KEY(std::int32_t logical, std::span<const std::int32_t> raws,
                           std::int32_t n);
// The first logical code (in the order -1, -2, ...) whose list holds code;
// code itself when none does.
std::int32_t UI_TRANSLATE_KEY(std::int32_t code);

}  // namespace drav
