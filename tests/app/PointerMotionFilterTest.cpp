// The X11 motion filter on the events the X server sends: moves dropped while no button is held,
// kept while one is, everything else passed on.
#include <gtest/gtest.h>

#include <QByteArray>

#include <xcb/xcb.h>

#include "PointerMotionFilter.h"

namespace vx::test {
namespace {

constexpr uint8_t kOpcode = 131; // the XInput extension, as a server may number it

bool Dropped(TPointerMotionFilter& pFilter, const void* pEvent, const char* pType = "xcb_generic_event_t") {
    return pFilter.nativeEventFilter(QByteArray(pType), const_cast<void*>(pEvent), nullptr);
}

xcb_ge_generic_event_t Xi(uint16_t pType, uint8_t pExtension = kOpcode) {
    xcb_ge_generic_event_t e{};
    e.response_type = XCB_GE_GENERIC;
    e.extension = pExtension;
    e.event_type = pType;
    return e;
}

TEST(PointerMotionFilter, XInput2MovesAreDroppedUnlessAButtonIsHeld) {
    TPointerMotionFilter filter(kOpcode);
    const auto motion = Xi(6), press = Xi(4), release = Xi(5), enter = Xi(7);
    EXPECT_TRUE(Dropped(filter, &motion));
    EXPECT_FALSE(Dropped(filter, &press)) << "presses always reach the controls";
    EXPECT_FALSE(Dropped(filter, &motion)) << "a drag is followed";
    EXPECT_FALSE(Dropped(filter, &release));
    EXPECT_TRUE(Dropped(filter, &motion));
    EXPECT_FALSE(Dropped(filter, &release)) << "a release without a press";
    EXPECT_TRUE(Dropped(filter, &motion)) << "leaves no button held below none";
    EXPECT_FALSE(Dropped(filter, &enter));
    const auto otherExtension = Xi(6, kOpcode + 1);
    EXPECT_FALSE(Dropped(filter, &otherExtension));
}

TEST(PointerMotionFilter, CoreMovesAreDroppedUnlessAButtonIsHeld) {
    TPointerMotionFilter filter(-1);
    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY | 0x80; // sent by another client: the same
    EXPECT_TRUE(Dropped(filter, &motion));
    motion.state = uint16_t(XCB_BUTTON_MASK_1) | uint16_t(XCB_MOD_MASK_SHIFT);
    EXPECT_FALSE(Dropped(filter, &motion));
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    EXPECT_FALSE(Dropped(filter, &expose));
    motion.state = 0;
    EXPECT_FALSE(Dropped(filter, &motion, "windows_generic_MSG")) << "only X events are looked at";
}

} // namespace
} // namespace vx::test
