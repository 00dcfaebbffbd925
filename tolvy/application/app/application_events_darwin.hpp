// What the native application hands the back end, on the main thread: its notifications as application
// events, and the files and URLs it was asked to open. Each waits while the application-event queue is full.
#pragma once

#include <cstdint>
#include <string>

namespace tolvy::application {

// dictionary is the native details dictionary, or null; one the serialiser rejects gives an empty context.
void processApplicationEvent(uint32_t eventID, const void* dictionary);
void HandleOpenFile(const std::string& filename);
void HandleOpenURL(const std::string& url);

}  // namespace tolvy::application
