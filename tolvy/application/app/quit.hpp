// Quitting: every quit is a request to the native application to terminate, which asks the back end
// whether it may and then runs the one-time clean-up.
#pragma once

namespace tolvy::application {

// Asked by the native delegate at every termination request: the ShouldQuit option's answer, or true.
bool shouldQuitApplication();
// Called by the native delegate once a termination is granted: the application's one-time clean-up.
void cleanup();
// Whether clean-up (or Run's shutdown of the services after a failed start) is running now: the native
// delegate then lets a termination request end nothing, as the running clean-up ends the process.
bool cleanupRunning();

}  // namespace tolvy::application
