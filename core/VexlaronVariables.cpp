/*
 * Builds the starting control state: default configuration over the record's own member defaults.
 */
#include "VexlaronVariables.h"

#include "Settings.h"

namespace vx {

TVexlaronVariables InitialVariables() {
    TVexlaronVariables v;
    static_cast<TConfiguration&>(v) = DefaultSettings().Config;
    return v;
}

} // namespace vx
