import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import * as Create from "../src/create.js";
import { Emit, Off, OffAll, On, Once, OnMultiple } from "../src/events.js";
import { dispatchTolvyEvent, TolvyEvent } from "../src/listeners.js";
import { installFetch, installWindow, jsonReply } from "./fake_fetch.js";

/** Dispatches the event `times` times. @param {string} name */
function fire(name, times = 1, data = null) {
  for (let i = 0; i < times; i++) dispatchTolvyEvent({ name, data });
}

/** A callback that records what it receives. */
function recorder() {
  const seen = /** @type {TolvyEvent[]} */ ([]);
  return { seen, callback: (/** @type {TolvyEvent} */ e) => void seen.push(e) };
}

beforeEach(() => {
  installWindow();
});

afterEach(() => {
  OffAll();
  for (const key of Object.keys(Create.Events)) delete Create.Events[key];
});

describe("listeners", () => {
  test("a listener is called as often as its limit allows", () => {
    const cases = [
      { register: (/** @type {any} */ cb) => On("e", cb), want: 5 },
      { register: (/** @type {any} */ cb) => Once("e", cb), want: 1 },
      { register: (/** @type {any} */ cb) => OnMultiple("e", cb, 2), want: 2 },
      { register: (/** @type {any} */ cb) => OnMultiple("e", cb, 0), want: 5 },
      { register: (/** @type {any} */ cb) => OnMultiple("e", cb, -1), want: 5 },
    ];
    for (const { register, want } of cases) {
      const r = recorder();
      register(r.callback);
      fire("e", 5);
      assert.equal(r.seen.length, want, register.toString());
      OffAll();
    }
  });

  test("expired listeners are removed while others of the name stay", () => {
    const once = recorder();
    const always = recorder();
    Once("e", once.callback);
    On("e", always.callback);
    fire("e", 3);
    assert.deepEqual([once.seen.length, always.seen.length], [1, 3]);
  });

  test("the returned function removes only that listener; Off removes a name; OffAll everything", () => {
    const a = recorder();
    const b = recorder();
    const c = recorder();
    const removeA = On("x", a.callback);
    On("x", b.callback);
    On("y", c.callback);
    removeA();
    removeA();
    fire("x");
    assert.deepEqual([a.seen.length, b.seen.length], [0, 1]);

    Off("x", "missing");
    fire("x");
    fire("y");
    assert.deepEqual([b.seen.length, c.seen.length], [1, 1]);

    OffAll();
    fire("y");
    assert.equal(c.seen.length, 1);
  });

  test("listeners run in registration order over a snapshot; one added meanwhile waits for the next event", () => {
    const order = [];
    const late = recorder();
    On("e", () => {
      order.push("first");
      On("e", late.callback);
    });
    On("e", () => order.push("second"));
    fire("e");
    assert.deepEqual(order, ["first", "second"]);
    assert.equal(late.seen.length, 0);
    fire("e");
    assert.equal(late.seen.length, 1);
  });

  test("a once listener added while its name is dispatched survives the clean-up of expired ones", () => {
    const added = recorder();
    Once("e", () => Once("e", added.callback));
    fire("e");
    fire("e");
    assert.equal(added.seen.length, 1);
  });

  test("a listener that throws is logged and does not stop the others", (t) => {
    const logged = t.mock.method(console, "error", () => {});
    const after = recorder();
    On("e", () => {
      throw new Error("listener failed");
    });
    On("e", after.callback);
    fire("e");
    assert.equal(after.seen.length, 1);
    assert.equal(logged.mock.callCount(), 1);
    assert.equal(logged.mock.calls[0].arguments[0].message, "listener failed");
  });

  test("a once listener dispatched again from inside its own callback runs once", () => {
    let calls = 0;
    Once("e", () => {
      calls++;
      fire("e");
    });
    fire("e");
    assert.equal(calls, 1);
  });
});

describe("dispatchTolvyEvent", () => {
  test("builds the event record: data null when absent, sender only when sent", () => {
    const r = recorder();
    On("e", r.callback);
    dispatchTolvyEvent({ name: "e" });
    dispatchTolvyEvent({ name: "e", data: { n: 1 }, sender: "main" });
    const [plain, withSender] = r.seen;
    assert.ok(plain instanceof TolvyEvent);
    assert.deepEqual({ ...plain }, { name: "e", data: null });
    assert.equal("sender" in plain, false);
    assert.deepEqual({ ...withSender }, { name: "e", data: { n: 1 }, sender: "main" });
  });

  test("an event without listeners, and a call without an event, do nothing", () => {
    const r = recorder();
    On("other", r.callback);
    assert.doesNotThrow(() => dispatchTolvyEvent({ name: "nobody", data: 1 }));
    assert.doesNotThrow(() => dispatchTolvyEvent(undefined));
    assert.equal(r.seen.length, 0);
  });

  test("the converter registered in Create.Events shapes the data", (t) => {
    const r = recorder();
    On("items", r.callback);
    On("broken", r.callback);
    Create.Events.items = Create.Struct({ list: Create.Array(Create.Any), bytes: Create.ByteSlice });
    Create.Events.broken = () => {
      throw new Error("bad shape");
    };
    dispatchTolvyEvent({ name: "items", data: { list: null, bytes: null, keep: 1 } });
    assert.deepEqual(r.seen[0].data, { list: [], bytes: "", keep: 1 });

    const logged = t.mock.method(console, "error", () => {});
    dispatchTolvyEvent({ name: "broken", data: {} });
    assert.equal(r.seen.length, 1);
    assert.equal(logged.mock.callCount(), 1);
  });
});

describe("Emit", () => {
  test("sends object 3, method 0 with the name and data, null when absent", async () => {
    const requests = installFetch(() => jsonReply(false));
    assert.equal(await Emit("saved", { id: 1 }), false);
    await Emit("ping");
    assert.deepEqual(requests.map((r) => JSON.parse(r.body)), [
      { object: 3, method: 0, args: { name: "saved", data: { id: 1 } } },
      { object: 3, method: 0, args: { name: "ping", data: null } },
    ]);
  });
});

describe("Create converters", () => {
  test("fill in empty values for null and convert nested values", () => {
    const nested = Create.Array(Create.Map(Create.Any, Create.Nullable(Create.Struct({ b: Create.ByteSlice }))));
    const cases = [
      { convert: Create.ByteSlice, input: null, want: "" },
      { convert: Create.ByteSlice, input: "AQI=", want: "AQI=" },
      { convert: Create.Array(Create.Any), input: null, want: [] },
      { convert: Create.Map(Create.Any, Create.Any), input: null, want: {} },
      { convert: Create.Nullable(Create.Array(Create.Any)), input: null, want: null },
      { convert: Create.Struct({ b: Create.ByteSlice }), input: null, want: null },
      { convert: nested, input: [{ k: { b: null }, n: null }], want: [{ k: { b: "" }, n: null }] },
      { convert: Create.Any, input: { x: 1 }, want: { x: 1 } },
    ];
    for (const { convert, input, want } of cases) {
      assert.deepEqual(convert(input), want, JSON.stringify(input));
    }
  });
});
