// The Driver's side of a page that a page engine runs: scripts run in the page, their results read back.
// Clicks are the user's input on the engine's widget; keys are dispatched by script, as the page's own events
// would be (not marked trusted).
#include <algorithm>
#include <future>
#include <memory>
#include <thread>

#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"

namespace tolvy::toolkit {
namespace {

std::string quoted(const std::string& text) {
  std::string out;
  base::json::AppendString(out, text);
  return out;
}

}  // namespace

ScriptResult Driver::RunScript(WebView& view, const std::string& script, std::chrono::milliseconds deadline) {
  if (base::IsMainThread()) Fault("Driver::RunScript waits for the page: call it off the main thread");
  auto done = std::make_shared<std::promise<ScriptResult>>();
  std::future<ScriptResult> result = done->get_future();
  OnMain([&] { view.EvaluateJavaScriptWithResult(script, [done](ScriptResult r) { done->set_value(std::move(r)); }); });
  if (result.wait_for(deadline) != std::future_status::ready) return {.Error = "the page did not answer in time"};
  return result.get();
}

bool Driver::WaitForPage(WebView& view, const std::string& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  const std::string script = "!!(" + condition + ")";
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    ScriptResult r = RunScript(view, script, std::max(left, std::chrono::milliseconds(1)));
    if (!r.Failed() && r.Value == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::string Driver::PageText(WebView& view) {
  ScriptResult r = RunScript(view, "document.body ? document.body.innerText : ''");
  return !r.Failed() && r.Value.is_string() ? r.Value.get<std::string>() : std::string();
}

bool Driver::ClickElement(WebView& view, const std::string& selector) {
  // On a real engine the click is the user's input at the element's centre (it may open what only a
  // user's action may); any other page takes it by script.
  auto* engine = dynamic_cast<GtkWebView*>(&view);
  if (engine == nullptr) {
    ScriptResult r = RunScript(view, "(() => { const e = document.querySelector(" + quoted(selector) +
                                         "); if (!e) return false; e.click(); return true; })()");
    return !r.Failed() && r.Value == true;
  }
  ScriptResult r = RunScript(view, "(() => { const e = document.querySelector(" + quoted(selector) +
                                       "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                                       " const b = e.getBoundingClientRect();"
                                       " return [b.left + b.width / 2, b.top + b.height / 2]; })()");
  if (r.Failed() || !r.Value.is_array()) return false;
  const double x = r.Value[0].get<double>(), y = r.Value[1].get<double>();
  OnMain([&] { engine->SynthesizeClick(x, y); });
  return true;
}

bool Driver::TypeKey(WebView& view, const std::string& selector, const std::string& key) {
  ScriptResult r = RunScript(
      view, "(() => { const e = document.querySelector(" + quoted(selector) + "); if (!e) return false;" +
                " const key = " + quoted(key) + "; e.focus();" +
                " const o = {key, bubbles: true, cancelable: true};" +
                " const go = e.dispatchEvent(new KeyboardEvent('keydown', o));" +
                " if (go && [...key].length === 1) {" +
                "   e.dispatchEvent(new KeyboardEvent('keypress', o));" +
                "   if ('value' in e) { e.value += key; e.dispatchEvent(new InputEvent('input', {data: key, bubbles: true})); }" +
                " }" +
                " e.dispatchEvent(new KeyboardEvent('keyup', o)); return true; })()");
  return !r.Failed() && r.Value == true;
}

}  // namespace tolvy::toolkit
