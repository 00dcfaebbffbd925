// The native side of a scheme task: what the web view's task offers, as plain values. The only code of the
// package that talks to the toolkit. Every function takes the task handle first.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvy::internal::assetserver::webview::native {

// Header fields as name and value, one value per name.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

void URLSchemeTaskRetain(void* task);
void URLSchemeTaskRelease(void* task);
std::string URLSchemeTaskRequestURL(void* task);
std::string URLSchemeTaskRequestMethod(void* task);
// Each request header field where the native request keeps it, a repeated name once per value. The views
// stay valid while the task is retained.
void URLSchemeTaskRequestForEachHeader(void* task,
                                       const std::function<void(std::string_view name, std::string_view value)>& f);
// The body bytes, shared with the native request; null when the request has no body bytes.
std::shared_ptr<const std::string> URLSchemeTaskRequestBodyBytes(void* task);
// Opens the body stream; false when the request has none.
bool URLSchemeTaskRequestBodyStreamOpen(void* task);
// Waits for bytes as the stream does. The count read; 0 at the end of the stream; -1 on a stream error;
// -2 when there is no stream; -3 when the stream was closed (the page stopped the request) or not opened.
long URLSchemeTaskRequestBodyStreamRead(void* task, char* buf, size_t len);
void URLSchemeTaskRequestBodyStreamClose(void* task);
// Whether the web view has stopped the task.
bool URLSchemeTaskStopped(void* task);
// The reply. Each returns false when the web view has stopped the task.
bool URLSchemeTaskDidReceiveResponse(void* task, int status, const HeaderFields& headers);
bool URLSchemeTaskDidReceiveData(void* task, std::string_view data);
bool URLSchemeTaskDidFinish(void* task);
// The response, its data and the end in one step.
bool URLSchemeTaskDidReply(void* task, int status, const HeaderFields& headers, std::string_view data);
bool URLSchemeTaskDidFailWithError(void* task, const std::string& description);

}  // namespace tolvy::internal::assetserver::webview::native
