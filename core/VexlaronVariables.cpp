#include "VexlaronVariables.h"

namespace vx {

TVexlaronVariables Vars;

std::mutex& VarsLock() {
    static std::mutex lock;
    return lock;
}

} // namespace vx
