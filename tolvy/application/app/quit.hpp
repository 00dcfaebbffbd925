// Quitting: every quit is a request to the native application to terminate, which asks the back end
// whether it may and then runs the one-time clean-up.
#pragma once

namespace tolvy::application {

// Asked by the native delegate at every termination request: the ShouldQuit option's answer, or true.
bool shouldQuitApplication();
// Called by the native delegate once a termination is granted: the application's one-time clean-up.
void cleanup();

}  // namespace tolvy::application
