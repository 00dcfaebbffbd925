// Dragging and resizing the window from the page: which gestures tell the back end, once each, and which
// events the page does not see meanwhile.

import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { installMessageChannel } from "../src/channel.js";
import { FakeElement, FakeEvent, installDom } from "./fake_dom.js";
import { installWindow } from "./fake_fetch.js";

let loads = 0;
/** @type {any} */
let drag;
/** @type {unknown[]} */
let posted;
/** @type {any} */
let win;

// A drag handle at (100, 100) of 200 by 100 with a 2 px border, 10 px padding and a 15 px scroll bar; an inline
// child of it inherits the property.
/** @type {FakeElement} */ let handle;
/** @type {FakeElement} */ let child;
/** @type {FakeElement} */ let plain;

/** Loads the module afresh: its handlers are installed once per page. */
async function setUp(environment = { OS: "darwin", Arch: "arm64", Debug: false }, flags = {}) {
  posted = [];
  win = installWindow({
    webkit: { messageHandlers: { external: { postMessage: (/** @type {unknown} */ m) => void posted.push(m) } } },
    _tolvy: { environment, flags },
  });
  handle = new FakeElement("div", { style: { "--tolvy-draggable": "drag" }, box: { left: 100, top: 100, width: 200, height: 100, border: 2, padding: 10, scrollbar: 15 } });
  child = new FakeElement("span", { parent: handle, box: { left: 120, top: 120, width: 50, height: 20, display: "inline" } });
  plain = new FakeElement("p", { box: { left: 400, top: 100, width: 100, height: 100 } });
  installDom([handle, child, plain]);
  installMessageChannel(win);
  drag = await import(`../src/drag.js?load=${++loads}`);
  drag.installWhenReady();
}

afterEach(() => {
  delete globalThis.window;
  delete globalThis.document;
});

/**
 * Sends a mouse event through the window's listeners; returns it.
 * @param {string} type
 * @param {Record<string, any>} init
 */
function mouse(type, init) {
  const event = new FakeEvent(type, { button: 0, detail: 1, ...init });
  win.dispatchEvent(event);
  return event;
}

/** Press, move and release with the primary button, the browser giving its button mask. */
function gesture(/** @type {any} */ target, x, y, detail = 1) {
  mouse("mousedown", { target, clientX: x, clientY: y, buttons: 1, detail });
  mouse("mousemove", { target, clientX: x + 5, clientY: y + 5, buttons: 1 });
  mouse("mousemove", { target, clientX: x + 9, clientY: y + 9, buttons: 1 });
  mouse("mouseup", { target, clientX: x + 9, clientY: y + 9, buttons: 0 });
}

describe("dragging", () => {
  beforeEach(() => setUp());

  test("a press and moves on a drag handle or a child inheriting it post one drag per gesture", () => {
    gesture(handle, 150, 150);
    gesture(child, 125, 125);
    assert.deepEqual(posted, ["tolvy:drag", "tolvy:drag"]);
  });

  test("double clicks, presses outside the content box and other elements start nothing", () => {
    gesture(handle, 150, 150, 2);
    // Content box: x from 112 to 273 (the scroll bar and the right padding excluded), y from 112 to 173.
    for (const [x, y] of [[105, 150], [111, 150], [275, 150], [290, 150], [150, 111], [150, 175], [150, 190]]) {
      gesture(handle, x, y);
    }
    gesture(plain, 450, 150);
    assert.deepEqual(posted, []);
    gesture(handle, 112, 112);
    gesture(handle, 272, 172);
    assert.deepEqual(posted, ["tolvy:drag", "tolvy:drag"]);
  });

  test("without a usable button mask the presses and releases are counted from the events", () => {
    // No mask at all, then one that says 0 even on a press (and so on moves too).
    mouse("mousedown", { target: handle, clientX: 150, clientY: 150 });
    mouse("mousemove", { target: handle, clientX: 160, clientY: 160 });
    mouse("mouseup", { target: handle, clientX: 160, clientY: 160 });
    mouse("mousedown", { target: handle, clientX: 150, clientY: 150, buttons: 0 });
    mouse("mousemove", { target: handle, clientX: 160, clientY: 160, buttons: 0 });
    assert.deepEqual(posted, ["tolvy:drag", "tolvy:drag"]);
    // The release ends the gesture even when the browser's mask never showed the button.
    mouse("mouseup", { target: handle, clientX: 160, clientY: 160, buttons: 0 });
    assert.equal(drag.state.dragging, false);
  });

  test("while dragging, clicks, menus, double clicks and other buttons' presses do not reach the page", () => {
    mouse("mousedown", { target: handle, clientX: 150, clientY: 150, buttons: 1 });
    mouse("mousemove", { target: handle, clientX: 160, clientY: 160, buttons: 1 });
    const swallowed = [
      mouse("click", { target: handle }),
      mouse("contextmenu", { target: handle }),
      mouse("dblclick", { target: handle }),
      mouse("mousedown", { target: handle, button: 2, buttons: 3 }),
    ];
    for (const event of swallowed) assert.equal(event.stopped && event.defaultPrevented, true, event.type);
    mouse("mouseup", { target: handle, button: 2, buttons: 1 });
    mouse("mouseup", { target: handle, buttons: 0 });
    const after = mouse("click", { target: handle });
    assert.equal(after.stopped, false);
    assert.deepEqual(posted, ["tolvy:drag"]);
  });
});

describe("resizing", () => {
  test("on this platform no edge and no cursor, even when resizable", async () => {
    await setUp({ OS: "darwin" }, { frameless: true });
    win._tolvy.setResizable = drag.setResizable;
    drag.setResizable(true);
    document.body.style.cursor = "auto";
    mouse("mousemove", { target: plain, clientX: 799, clientY: 599, buttons: 0 });
    assert.equal(document.body.style.cursor, "auto");
    gesture(plain, 795, 595);
    assert.deepEqual(posted, []);
  });

  test("Linux without the frameless flag, or not resizable, has no edges either", async () => {
    await setUp({ OS: "linux" }, {});
    drag.setResizable(true);
    mouse("mousemove", { target: plain, clientX: 799, clientY: 599, buttons: 0 });
    assert.equal(drag.state.edge, "");
    await setUp({ OS: "linux" }, { frameless: true });
    mouse("mousemove", { target: plain, clientX: 799, clientY: 599, buttons: 0 });
    assert.equal(drag.state.edge, "");
  });

  test("each edge shows its cursor and restores the body's; the handle sizes come from the flags", async () => {
    await setUp({ OS: "windows" }, { "system.resizeHandleWidth": 8, "system.resizeHandleHeight": 6, resizeCornerExtra: 4 });
    drag.setResizable(true);
    document.body.style.cursor = "text";
    // The viewport is 800 by 600; borders are 8 wide and 6 high, corners reach 12 and 10.
    const cases = [
      [790, 592, "se-resize", "nwse-resize"], [5, 595, "sw-resize", "nesw-resize"], [11, 9, "nw-resize", "nwse-resize"],
      [789, 2, "ne-resize", "nesw-resize"], [7, 300, "w-resize", "ew-resize"], [400, 5, "n-resize", "ns-resize"],
      [400, 595, "s-resize", "ns-resize"], [400, 594, "", "text"], [793, 300, "e-resize", "ew-resize"], [788, 300, "", "text"],
      [400, 300, "", "text"],
    ];
    for (const [x, y, edge, cursor] of cases) {
      mouse("mousemove", { target: plain, clientX: x, clientY: y, buttons: 0 });
      assert.deepEqual([drag.state.edge, document.body.style.cursor], [edge, cursor], `at ${x},${y}`);
    }
  });

  test("Linux with the frameless flag: press and move at a corner post one resize", async () => {
    await setUp({ OS: "linux" }, { frameless: true });
    drag.setResizable(true);
    mouse("mousemove", { target: plain, clientX: 797, clientY: 597, buttons: 0 });
    assert.equal(document.body.style.cursor, "nwse-resize");
    const down = mouse("mousedown", { target: plain, clientX: 797, clientY: 597, buttons: 1 });
    assert.equal(down.stopped, false);
    mouse("mousemove", { target: plain, clientX: 799, clientY: 599, buttons: 1 });
    mouse("mousemove", { target: plain, clientX: 805, clientY: 605, buttons: 1 });
    // Presses and releases during the gesture stay with it.
    const release = mouse("mouseup", { target: plain, clientX: 805, clientY: 605, buttons: 0 });
    assert.equal(release.stopped, true);
    assert.deepEqual(posted, ["tolvy:resize:se-resize"]);
  });

  test("setResizable(false) ends a resize and clears the edge", async () => {
    await setUp({ OS: "windows" });
    drag.setResizable(true);
    mouse("mousemove", { target: plain, clientX: 2, clientY: 300, buttons: 0 });
    mouse("mousedown", { target: plain, clientX: 2, clientY: 300, buttons: 1 });
    mouse("mousemove", { target: plain, clientX: 0, clientY: 300, buttons: 1 });
    assert.equal(drag.state.resizing, true);
    drag.setResizable(false);
    assert.deepEqual([drag.state.resizing, drag.state.edge, document.body.style.cursor], [false, "", ""]);
    mouse("mousemove", { target: plain, clientX: 2, clientY: 300, buttons: 1 });
    assert.deepEqual(posted, ["tolvy:resize:w-resize"]);
  });
});

describe("installation", () => {
  test("mobile systems get no handlers; a desktop gets them once, in the capture phase", async () => {
    await setUp({ OS: "ios" });
    assert.equal(win.listeners.count("mousedown"), 0);
    await setUp({ OS: "darwin" });
    drag.installWhenReady();
    drag.installMouseHandlers();
    for (const type of ["mousedown", "mousemove", "mouseup", "click", "contextmenu", "dblclick"]) {
      assert.deepEqual(win.listeners.entries.filter((/** @type {any} */ e) => e.type === type).map((/** @type {any} */ e) => e.capture), [true], type);
    }
  });

  test("the handlers wait for the bootstrap's environment, then install as on a desktop without one", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    await setUp(null);
    drag = await import(`../src/drag.js?load=${++loads}`);
    drag.installWhenReady();
    const wait = (/** @type {number} */ retries) => {
      for (let i = 0; i < retries; i++) t.mock.timers.tick(drag.RETRY_INTERVAL_MS);
    };
    wait(3);
    assert.equal(win.listeners.count("mousedown"), 0);
    win._tolvy.environment = { OS: "android" };
    wait(1);
    assert.equal(win.listeners.count("mousedown"), 0, "android: none");

    drag = await import(`../src/drag.js?load=${++loads}`);
    delete win._tolvy.environment;
    drag.installWhenReady();
    wait(drag.RETRY_LIMIT - 1);
    assert.equal(win.listeners.count("mousedown"), 0);
    wait(1);
    assert.equal(win.listeners.count("mousedown"), 1);
  });
});
