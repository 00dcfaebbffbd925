// The inline event shim that the back end puts into literal-HTML pages (tolvy/application): what it gives a
// page without the full runtime.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const shim = readFileSync(new URL("../../tolvy/application/events/inline_event_shim.js", import.meta.url), "utf8");

/** Runs the shim in a fresh page whose window starts as given; returns the window and the page's timers. */
function page(win = {}) {
  const timers = [];
  const context = vm.createContext({ window: win, setTimeout: (fn, ms) => timers.push({ fn, ms }) });
  vm.runInContext(shim, context);
  return { win, timers };
}

test("is ES5: no const, let or arrow functions", () => {
  assert.doesNotMatch(shim, /\b(const|let)\s|=>/);
});

test("delivers events to listeners in order; a throwing listener does not stop the next; Off removes", () => {
  const posted = [];
  const { win } = page({ _tolvy: { invoke: (m) => posted.push(m) } });
  const seen = [];
  win.tolvy.Events.On("saved", () => {
    seen.push("first");
    throw new Error("listener fault");
  });
  const off = win.tolvy.Events.On("saved", (e) => seen.push(`second:${e.data}`));
  win._tolvy.dispatchTolvyEvent({ name: "saved", data: 1 });
  win._tolvy.dispatchTolvyEvent({ data: 2 });
  win._tolvy.dispatchTolvyEvent(null);
  off();
  off();
  win._tolvy.dispatchTolvyEvent({ name: "saved", data: 3 });
  assert.deepEqual(seen, ["first", "second:1", "first"]);
  assert.deepEqual(posted, ["tolvy:runtime:ready"]);
});

test("emits bare names through invoke and does nothing without invoke", () => {
  const posted = [];
  const { win } = page({ _tolvy: { invoke: (m) => posted.push(m) } });
  win.tolvy.Events.Emit("closed");
  win.tolvy.Events.Emit({ name: "opened", data: "dropped" });
  win.tolvy.Events.Emit({});
  assert.deepEqual(posted, ["tolvy:runtime:ready", "tolvy:event:emit:closed", "tolvy:event:emit:opened"]);

  const { win: early, timers } = page({});
  early.tolvy.Events.Emit("lost");
  assert.equal(timers.length, 1);
  assert.equal(timers[0].ms, 30);
  // Readiness is announced once invoke exists; the emit before it was not queued.
  const later = [];
  early._tolvy.invoke = (m) => later.push(m);
  timers[0].fn();
  assert.deepEqual(later, ["tolvy:runtime:ready"]);
});

test("keeps a full runtime and an existing dispatcher", () => {
  const events = { On: () => {} };
  const { win } = page({ tolvy: { Events: events }, _tolvy: { invoke: () => assert.fail("no ready message") } });
  assert.equal(win.tolvy.Events, events);

  const dispatch = () => {};
  const { win: other } = page({ _tolvy: { dispatchTolvyEvent: dispatch, invoke: () => {} } });
  assert.equal(other._tolvy.dispatchTolvyEvent, dispatch);
  assert.equal(typeof other.tolvy.Events.On, "function");
});
