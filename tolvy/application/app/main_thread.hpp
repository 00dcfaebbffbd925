// The one road from any thread to the main thread: a function is run at once when the caller is the main
// thread, otherwise it is filed under the smallest free ID and the ID is handed to the main thread's loop.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "tolvy/base/error.hpp"
#include "tolvy/base/function.hpp"

namespace tolvy::application {

using MainThreadFunction = base::UniqueFunction<void()>;

// Runs fn on the main thread: now when called there, otherwise later, without waiting. No panic recovery.
void dispatchOnMainThread(MainThreadFunction fn);

// Called on the main thread with an ID handed over by dispatchOnMainThread: takes the function out of the
// store and runs it. An unknown ID is fatal.
void dispatchOnMainThreadCallback(uint32_t id);

// IDs currently in the store, lowest first (for tests and diagnostics).
std::vector<uint32_t> pendingMainThreadFunctionIDs();

namespace detail {
// Runs fn on the main thread under panic recovery and waits for it. Returns the error of a panic that the
// recovery caught (the one handed to the panic handler), or no error.
base::Error invokeSyncGuarded(MainThreadFunction fn);
}  // namespace detail

// Runs fn on the main thread and waits until it has finished.
template <typename F>
void InvokeSync(F fn) {
  detail::invokeSyncGuarded(MainThreadFunction(std::move(fn)));
}

// The same, returning fn's error; a caught panic is returned as the error.
template <typename F>
base::Error InvokeSyncWithError(F fn) {
  base::Error result;
  base::Error panicked = detail::invokeSyncGuarded([&] { result = fn(); });
  return panicked ? panicked : result;
}

// The same, returning fn's result; after a caught panic the result is a value-initialised T.
template <typename F>
auto InvokeSyncWithResult(F fn) -> std::invoke_result_t<F&> {
  std::invoke_result_t<F&> result{};
  detail::invokeSyncGuarded([&] { result = fn(); });
  return result;
}

// fn returns {value, error}; a caught panic gives {value-initialised T, the panic's error}.
template <typename F>
auto InvokeSyncWithResultAndError(F fn) -> std::invoke_result_t<F&> {
  std::invoke_result_t<F&> result{};
  base::Error panicked = detail::invokeSyncGuarded([&] { result = fn(); });
  if (panicked) result.second = panicked;
  return result;
}

// fn returns {T, U}; after a caught panic both are value-initialised.
template <typename F>
auto InvokeSyncWithResultAndOther(F fn) -> std::invoke_result_t<F&> {
  std::invoke_result_t<F&> result{};
  detail::invokeSyncGuarded([&] { result = fn(); });
  return result;
}

// Runs fn on the main thread under panic recovery without waiting (at once when called there).
void InvokeAsync(MainThreadFunction fn);

}  // namespace tolvy::application
