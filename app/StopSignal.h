// Waiting for the user to stop a console program: Ctrl+C, SIGTERM or SIGHUP, or on Windows any console
// control event (Ctrl+C, Ctrl+Break, closing the console, logging off, shutting down).
#pragma once

namespace vx {

// Call first in main, before any thread starts, so the signals reach the waiting thread only.
void PrepareStopSignal();
// Returns once a stop was asked for.
void WaitForStopSignal();

} // namespace vx
