// What sway's bars leave of an output to windows, asked over sway's IPC socket.
#pragma once

#include <QRect>
#include <optional>
#include <string>

namespace vx {

// pOutput in sway's layout coordinates, which are X's under XWayland. The part of the output its
// visible workspace has, the output less its bars' strips, or the whole output while a window
// there is full screen; nothing where sway cannot be asked within a quarter of a second (each
// question) or has no workspace there.
std::optional<QRect> SwayWorkArea(const std::string& pSocket, const QRect& pOutput);

} // namespace vx
