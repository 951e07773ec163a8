// Chooses and installs the backend that carries injected input and joystick calls.
#pragma once

#include <string>

namespace vx {

// pName is the InputBackend setting: "auto" or a backend's name. Returns the name of the backend
// installed; a named backend that cannot start throws std::runtime_error with the cause.
std::string InstallInputBackend(const std::string& pName, bool pJoysticksWanted);

} // namespace vx
