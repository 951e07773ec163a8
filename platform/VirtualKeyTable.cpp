/*
 * Answers key translation queries from a fixed list of key pairs that is unfolded at compile time
 * into a 256-entry array indexed by virtual key. Single lookups read the array, while callers that
 * need the whole key set get a view of the list itself, so both come from the same data.
 * Everything here is constant, so there is no set-up call, no order of calls to keep and no
 * locking.
 */
#include "VirtualKeyTable.h"

#include <array>

namespace vx {

namespace {

// The one place to add or change a key; the lookup array follows by itself. Each virtual key
// appears once, in ascending order, but scan codes repeat: Left (0x25) and keypad 4 (0x64) both
// give 0x4B, and both Ctrl keys give 0x1D. The list therefore cannot be turned round to find a
// virtual key from a scan code, and telling such keys apart takes the extended flag, which is not
// stored here.
constexpr TVirtualKeyScan kTable[] = {
    {0x08, 0x0E},                                                         // Backspace
    {0x09, 0x0F},                                                         // Tab
    {0x0D, 0x1C},                                                         // Enter
    {0x10, 0x2A},                                                         // Shift
    {0x11, 0x1D},                                                         // Ctrl
    {0x12, 0x38},                                                         // Alt
    {0x14, 0x3A},                                                         // Caps Lock
    {0x1B, 0x01},                                                         // Escape
    {0x20, 0x39},                                                         // Space
    {0x21, 0x49},                                                         // Page Up
    {0x22, 0x51},                                                         // Page Down
    {0x23, 0x4F},                                                         // End
    {0x24, 0x47},                                                         // Home
    {0x25, 0x4B},                                                         // Left
    {0x26, 0x48},                                                         // Up
    {0x27, 0x4D},                                                         // Right
    {0x28, 0x50},                                                         // Down
    {0x2C, 0x37},                                                         // Print Screen
    {0x2D, 0x52},                                                         // Insert
    {0x2E, 0x53},                                                         // Delete
    {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, // 0..4
    {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, // 5..9
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, // A..E
    {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, // F..J
    {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, // K..O
    {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, // P..T
    {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, // U..Y
    {0x5A, 0x2C},                                                         // Z
    {0x5B, 0x5B},                                                         // left Windows key
    {0x5C, 0x5C},                                                         // right Windows key
    {0x5D, 0x5D},                                                         // menu key
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, // keypad 0..4
    {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, // keypad 5..9
    {0x6A, 0x37},                                                         // keypad *
    {0x6B, 0x4E},                                                         // keypad +
    {0x6D, 0x4A},                                                         // keypad -
    {0x6E, 0x53},                                                         // keypad .
    {0x6F, 0x35},                                                         // keypad /
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, // F1..F5
    {0x75, 0x40}, {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, // F6..F10
    {0x7A, 0x57}, {0x7B, 0x58},                                           // F11, F12
    {0x7C, 0x64}, {0x7D, 0x65}, {0x7E, 0x66}, {0x7F, 0x67}, {0x80, 0x68}, // F13..F17
    {0x81, 0x69}, {0x82, 0x6A}, {0x83, 0x6B}, {0x84, 0x6C}, {0x85, 0x6D}, // F18..F22
    {0x86, 0x6E}, {0x87, 0x76},                                           // F23, F24
    {0x90, 0x45},                                                         // Num Lock
    {0x91, 0x46},                                                         // Scroll Lock
    {0xA0, 0x2A},                                                         // left Shift
    {0xA1, 0x36},                                                         // right Shift
    {0xA2, 0x1D},                                                         // left Ctrl
    {0xA3, 0x1D},                                                         // right Ctrl
    {0xA4, 0x38},                                                         // left Alt
    {0xA5, 0x38},                                                         // right Alt
    {0xBA, 0x27},                                                         // ;
    {0xBB, 0x0D},                                                         // =
    {0xBC, 0x33},                                                         // ,
    {0xBD, 0x0C},                                                         // -
    {0xBE, 0x34},                                                         // .
    {0xBF, 0x35},                                                         // /
    {0xC0, 0x29},                                                         // `
    {0xDB, 0x1A},                                                         // [
    {0xDC, 0x2B},                                                         // backslash
    {0xDD, 0x1B},                                                         // ]
    {0xDE, 0x28},                                                         // '
    {0xE2, 0x56}, // the extra key beside left Shift on 102-key boards
};

// Starts from an array of zeros, so a key the list leaves out, such as 0x6C, reads as 0. No entry
// uses 0 as its scan code, which keeps that value free to mean "none".
constexpr std::array<uint8_t, 256> BuildLookup() {
    std::array<uint8_t, 256> lookup{};
    // The order of entries does not matter while each virtual key is listed once; with a repeated
    // key the later entry would win. Vk is a single byte, so the index always fits the 256 slots.
    for (const auto& e : kTable)
        lookup[e.Vk] = e.Scan;
    return lookup;
}

// Being constexpr, the array is built during compilation and is ready before any static
// initialiser in the program can ask for a key.
constexpr auto kLookup = BuildLookup();

} // namespace

// For example, 0x41 (A) is below 256 and slot 0x41 holds 0x1E, so the result is 0x1E.
uint16_t ScanCodeOfVirtualKey(uint32_t pVk) {
    // The range check comes before the index because callers may pass any 32-bit value: 0x141
    // gives 0 and is not cut down to 0x41.
    return pVk < kLookup.size() ? kLookup[pVk] : 0;
}

// The map type is tested first, so a scan code passed with another type is never mistaken for a
// virtual key: (0x1E, 0) is looked up, (0x1E, 1) gives 0.
uint32_t MapVirtualKeyUs(uint32_t pCode, uint32_t pMapType) {
    return pMapType == 0 ? ScanCodeOfVirtualKey(pCode) : 0;
}

// The span points at static storage and stays valid for the whole run; nothing is copied.
std::span<const TVirtualKeyScan> VirtualKeyScanTable() {
    return kTable;
}

} // namespace vx
