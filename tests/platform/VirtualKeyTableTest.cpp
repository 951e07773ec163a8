/*
 * Checks the translation of virtual-key codes into scan codes from two sides. Hand-written pairs
 * go through ScanCodeOfVirtualKey and catch a wrong number, while a walk over VirtualKeyScanTable
 * compares the table with that same function and catches repeated keys, zero scan codes and
 * missing letters.
 */
#include <gtest/gtest.h>

#include <set>

#include "VirtualKeyTable.h"

namespace vx::test {
namespace {

struct KeyCase {
    uint32_t Vk;
    uint16_t Scan;
};
// GoogleTest finds this overload through the namespace of KeyCase, so the two must stay together;
// without it a failure would show the struct as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "vk " << c.Vk;
}

class VirtualKeyScan : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyScan, MatchesTheUsLayout) {
    EXPECT_EQ(ScanCodeOfVirtualKey(GetParam().Vk), GetParam().Scan);
}

// The last three cases expect 0, the answer for a code without a scan code; 0x1FF also lies beyond
// the uint8_t that the table stores. Test names are built from the code, so listing one code twice
// would give two tests the same name.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeyScan,
                         ::testing::Values(KeyCase{'A', 30}, KeyCase{'Z', 44}, KeyCase{'Q', 16},
                                           KeyCase{'M', 50}, KeyCase{'1', 2}, KeyCase{'9', 10},
                                           KeyCase{'0', 11}, KeyCase{0x70, 59}, // F1
                                           KeyCase{0x79, 68},                   // F10
                                           KeyCase{0x7B, 88},                   // F12
                                           KeyCase{0x0D, 28},                   // Enter
                                           KeyCase{0x20, 57},                   // Space
                                           KeyCase{0x1B, 1},                    // Escape
                                           KeyCase{0x09, 15},                   // Tab
                                           KeyCase{0x10, 42},                   // Shift
                                           KeyCase{0xA1, 54},                   // right Shift
                                           KeyCase{0xA3, 29}, // right Ctrl reads as left Ctrl
                                           KeyCase{0x26, 72}, // Up shares keypad 8
                                           KeyCase{0x68, 72}, // keypad 8
                                           KeyCase{0x2E, 83}, // Delete shares keypad .
                                           KeyCase{0x60, 82}, // keypad 0
                                           KeyCase{0x6B, 78}, // keypad +
                                           KeyCase{0x00, 0}, KeyCase{0xFF, 0}, KeyCase{0x1FF, 0}),
                         [](const auto& i) { return "Vk" + std::to_string(i.param.Vk); });

TEST(VirtualKeyTable, EachKeyAppearsOnceWithAScanCode) {
    std::set<uint8_t> seen;
    for (const auto& e : VirtualKeyScanTable()) {
        // The cast to int matters for the message: a uint8_t would be printed as a character.
        EXPECT_TRUE(seen.insert(e.Vk).second) << "vk " << int(e.Vk) << " twice";
        EXPECT_NE(e.Scan, 0) << "vk " << int(e.Vk);
        EXPECT_EQ(ScanCodeOfVirtualKey(e.Vk), e.Scan);
    }
    for (uint32_t vk = 'A'; vk <= 'Z'; ++vk)
        EXPECT_TRUE(seen.count(static_cast<uint8_t>(vk))) << vk;
}

} // namespace
} // namespace vx::test
