#include "tolvy/toolkit/runloop.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <vector>


namespace tolvy::toolkit {
namespace {

// The queue of posted functions is one GLib source: posting wakes the context only when the queue was
// empty, and one dispatch runs every function queued at that moment, so a burst costs one wake-up.
struct PostQueue {
  GSource source;  // must come first: GLib hands the source back as this record
  std::mutex mu;
  std::deque<MainFunction> items;
};

gboolean prepareQueue(GSource* s, gint* timeout) {
  auto* q = reinterpret_cast<PostQueue*>(s);
  *timeout = -1;
  std::lock_guard lock(q->mu);
  return q->items.empty() ? FALSE : TRUE;
}

gboolean checkQueue(GSource* s) {
  auto* q = reinterpret_cast<PostQueue*>(s);
  std::lock_guard lock(q->mu);
  return q->items.empty() ? FALSE : TRUE;
}

gboolean dispatchQueue(GSource* s, GSourceFunc, gpointer) {
  auto* q = reinterpret_cast<PostQueue*>(s);
  size_t pending;
  {
    std::lock_guard lock(q->mu);
    pending = q->items.size();
  }
  // Functions are taken from the queue one at a time, so that a nested loop started by one of them (a modal
  // alert, a menu) runs the ones behind it, in order, instead of waiting for it to return.
  while (pending-- > 0) {
    MainFunction fn;
    {
      std::lock_guard lock(q->mu);
      if (q->items.empty()) break;
      fn = std::move(q->items.front());
      q->items.pop_front();
    }
    fn();
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs queueFuncs = {prepareQueue, checkQueue, dispatchQueue, nullptr, nullptr, nullptr};

PostQueue& postQueue() {
  static PostQueue* q = [] {
    GSource* s = g_source_new(&queueFuncs, sizeof(PostQueue));
    auto* pq = reinterpret_cast<PostQueue*>(s);
    new (&pq->mu) std::mutex();
    new (&pq->items) std::deque<MainFunction>();
    // Nested loops (modal sessions) started by a posted function must keep running later posts.
    g_source_set_can_recurse(s, TRUE);
    g_source_attach(s, g_main_context_default());
    return pq;  // attached for the life of the process, never destroyed
  }();
  return *q;
}

// Loops started by RunMain, innermost last. Touched only on the main thread.
std::vector<GMainLoop*>& runningLoops() {
  static auto* l = new std::vector<GMainLoop*>;
  return *l;
}

}  // namespace

void PostToMain(MainFunction fn) {
  PostQueue& q = postQueue();
  bool wasEmpty;
  {
    std::lock_guard lock(q.mu);
    wasEmpty = q.items.empty();
    q.items.push_back(std::move(fn));
  }
  if (wasEmpty) g_main_context_wakeup(g_main_context_default());
}

void PostToMainAfter(std::chrono::nanoseconds delay, MainFunction fn) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  auto* boxed = new MainFunction(std::move(fn));
  GSource* timer = g_timeout_source_new(static_cast<guint>(ms < 0 ? 0 : ms));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<MainFunction*>(data);
        // Join the FIFO so that a delayed function never overtakes functions posted before it expired.
        PostToMain(std::move(*f));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<MainFunction*>(data); });
  g_source_attach(timer, g_main_context_default());
  g_source_unref(timer);
}

void RunMain() {
  postQueue();
  GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
  runningLoops().push_back(loop);
  g_main_loop_run(loop);
  std::erase(runningLoops(), loop);
  g_main_loop_unref(loop);
}

void StopMain() {
  // Quitting from inside the loop's own dispatch cannot race the loop's start, and a stop posted while no
  // loop runs ends the next one.
  PostToMain([] {
    // A nested loop told to quit ends once its current dispatch returns; a second stop meant for the loop
    // around it must not be spent on it again.
    auto& loops = runningLoops();
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
      if (!g_main_loop_is_running(*it)) continue;
      g_main_loop_quit(*it);
      return;
    }
  });
}

int MainRunDepth() { return static_cast<int>(runningLoops().size()); }

}  // namespace tolvy::toolkit
