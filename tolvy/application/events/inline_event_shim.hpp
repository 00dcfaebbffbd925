// The inline event shim: a small script put into literal-HTML pages (which cannot load the page runtime)
// of windows that allow simple event emission, so they can receive custom events and emit bare names.
#pragma once

#include <string>
#include <string_view>

namespace tolvy::application {

// The shim's script text (inline_event_shim.js, built in).
std::string_view inlineEventShimJS();

// html with the shim's script block after its doctype declaration (or at its start when it has none);
// unchanged when allow is false, html is empty or it already holds the shim.
std::string maybeInjectInlineEventShim(const std::string& html, bool allow);

}  // namespace tolvy::application
