#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "Monitors.h"

namespace vx::test {
namespace {

// An EDID base block laid out as the standard lays it: the header, the image size in cm at bytes
// 21 and 22, a first descriptor at 54 (a detailed timing when its pixel clock is not 0, with the
// size in mm at 66 to 68) and the checksum that makes the 128 bytes add up to 0.
std::vector<uint8_t> Summed(std::vector<uint8_t> pBlock) {
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<uint8_t>(sum + pBlock[i]);
    pBlock[127] = static_cast<uint8_t>(0x100 - sum);
    return pBlock;
}

std::vector<uint8_t> Edid(int pCmWide, int pCmHigh, int pPixelClock, int pMmWide, int pMmHigh) {
    std::vector<uint8_t> e(128, 0);
    const std::array<uint8_t, 8> header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header.begin(), header.end(), e.begin());
    e[18] = 1; // version 1.4
    e[19] = 4;
    e[21] = static_cast<uint8_t>(pCmWide);
    e[22] = static_cast<uint8_t>(pCmHigh);
    e[54] = static_cast<uint8_t>(pPixelClock & 0xFF);
    e[55] = static_cast<uint8_t>(pPixelClock >> 8);
    e[66] = static_cast<uint8_t>(pMmWide & 0xFF);
    e[67] = static_cast<uint8_t>(pMmHigh & 0xFF);
    e[68] = static_cast<uint8_t>(((pMmWide >> 8) << 4) | (pMmHigh >> 8));
    return Summed(e);
}

struct EdidCase {
    const char* Name;
    std::vector<uint8_t> Block;
    std::optional<std::pair<int, int>> Size;
};

class EdidSize : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidSize, ComesFromTheBlock) {
    EXPECT_EQ(EdidSizeMM(GetParam().Block), GetParam().Size);
}

std::vector<uint8_t> Changed(std::vector<uint8_t> pBlock, size_t pAt, uint8_t pValue) {
    pBlock[pAt] = pValue;
    return pBlock;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> pBlock, size_t pSize) {
    pBlock.resize(pSize);
    return pBlock;
}

std::vector<uint8_t> WithExtension(std::vector<uint8_t> pBlock) {
    pBlock.resize(256, 0x5A); // an extension block is not part of the base block's checksum
    return pBlock;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdidSize,
    ::testing::Values(
        EdidCase{"DetailedTimingsMillimetres", Edid(52, 33, 14850, 521, 326), std::pair{521, 326}},
        EdidCase{"LargeTvTwelveBits", Edid(160, 90, 14850, 1600, 900), std::pair{1600, 900}},
        EdidCase{"CentimetresWithoutATiming", Edid(52, 32, 0, 0, 0), std::pair{520, 320}},
        EdidCase{"CentimetresWhereTheTimingHasNoSize", Edid(60, 34, 14850, 0, 0), std::pair{600, 340}},
        EdidCase{"ProjectorReportsNothing", Edid(0, 0, 14850, 0, 0), std::nullopt},
        EdidCase{"AspectRatioOnly", Edid(79, 0, 0, 0, 0), std::nullopt},
        EdidCase{"WithAnExtensionBlock", WithExtension(Edid(52, 33, 14850, 521, 326)), std::pair{521, 326}},
        EdidCase{"ChecksumWrong", Changed(Edid(52, 33, 14850, 521, 326), 66, 0x10), std::nullopt},
        EdidCase{"HeaderWrong", Summed(Changed(Edid(52, 33, 14850, 521, 326), 1, 0xFE)), std::nullopt},
        EdidCase{"CutShort", Cut(Edid(52, 33, 14850, 521, 326), 100), std::nullopt},
        EdidCase{"Nothing", {}, std::nullopt}),
    [](const auto& i) { return std::string(i.param.Name); });

} // namespace
} // namespace vx::test
