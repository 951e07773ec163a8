// Waiting for the user to stop a console program, or to have it read its settings again: on Linux
// Ctrl+C and SIGTERM stop it and SIGHUP asks for a reload, as a service's reload sends it; on
// Windows any console control event (Ctrl+C, Ctrl+Break, closing the console, logging off, shutting
// down) stops it.
#pragma once

namespace vx {

enum class TSignal { Stop, Reload };

// Call first in main, before any thread starts, so the signals reach the waiting thread only.
void PrepareStopSignal();
// Returns once a stop or a reload was asked for.
TSignal WaitForSignal();

} // namespace vx
