// A call the main loop makes once it is idle, however often it was asked for before then.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace tolvy::toolkit {

// Asked for any number of times in one turn of the loop, the call runs once after them, so that the changes
// of that turn are taken in together. Going away with its owner, it cancels a call not made yet. Main thread
// only. The call may destroy its owner.
class IdleCall {
 public:
  explicit IdleCall(std::function<void()> call, int priority = G_PRIORITY_DEFAULT_IDLE)
      : call_(std::move(call)), priority_(priority) {}
  ~IdleCall() { Cancel(); }
  IdleCall(const IdleCall&) = delete;
  IdleCall& operator=(const IdleCall&) = delete;

  void Ask() {
    if (source_ == 0) source_ = g_idle_add_full(priority_, &run, this, nullptr);
  }
  void Cancel() {
    if (source_ != 0) g_source_remove(std::exchange(source_, 0));
  }
  bool Asked() const { return source_ != 0; }

 private:
  static gboolean run(gpointer data) {
    auto* self = static_cast<IdleCall*>(data);
    self->source_ = 0;
    self->call_();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> call_;
  int priority_;
  guint source_ = 0;
};

}  // namespace tolvy::toolkit
