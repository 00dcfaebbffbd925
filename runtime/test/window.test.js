// The window object: every method's number and argument keys, the window name on requests to other
// windows, and methods that work taken off their object.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, test } from "node:test";

import { setTransport } from "../src/caller.js";
import { Window, newWindow, setDropSupport } from "../src/window.js";
import { installFetch, installWindow, jsonReply } from "./fake_fetch.js";

const fixture = JSON.parse(readFileSync(new URL("../../tests/fixtures/runtime_numbers.json", import.meta.url), "utf8"));
const numbers = fixture.methods.Window;

/** @type {{object: number, method: number, windowName: string, args: unknown}[]} */
let sent = [];

beforeEach(() => {
  sent = [];
  setTransport({
    call: async (object, method, windowName, args) => {
      sent.push({ object, method, windowName, args });
      return { replied: method };
    },
  });
});

afterEach(() => {
  setTransport(null);
  setDropSupport(null);
  delete globalThis.window;
});

// Each method with the arguments it is called with and the arguments that must arrive, as the back end reads them.
/** @type {[string, unknown[], unknown][]} */
const cases = [
  ["Position", [], null], ["Center", [], null], ["Close", [], null], ["DisableSizeConstraints", [], null],
  ["EnableSizeConstraints", [], null], ["Focus", [], null], ["ForceReload", [], null], ["Fullscreen", [], null],
  ["GetScreen", [], null], ["GetZoom", [], null], ["Height", [], null], ["Hide", [], null], ["IsFocused", [], null],
  ["IsFullscreen", [], null], ["IsMaximised", [], null], ["IsMinimised", [], null], ["Maximise", [], null],
  ["Minimise", [], null], ["Name", [], null], ["OpenDevTools", [], null], ["RelativePosition", [], null],
  ["Reload", [], null], ["Resizable", [], null], ["Restore", [], null],
  ["SetPosition", [10, 20], { x: 10, y: 20 }],
  ["SetAlwaysOnTop", [true], { alwaysOnTop: true }],
  ["SetBackgroundColour", [1, 2, 3, 4], { r: 1, g: 2, b: 3, a: 4 }],
  ["SetFrameless", [false], { frameless: false }],
  ["SetFullscreenButtonEnabled", [true], { enabled: true }],
  ["SetMaxSize", [1000, 900], { width: 1000, height: 900 }],
  ["SetMinSize", [300, 200], { width: 300, height: 200 }],
  ["SetRelativePosition", [5, 6], { x: 5, y: 6 }],
  ["SetResizable", [false], { resizable: false }],
  ["SetSize", [800.7, 600], { width: 800.7, height: 600 }],
  ["SetTitle", ["x"], { title: "x" }],
  ["SetZoom", [1.5], { zoom: 1.5 }],
  ["Show", [], null], ["Size", [], null], ["ToggleFullscreen", [], null], ["ToggleMaximise", [], null],
  ["ToggleFrameless", [], null], ["UnFullscreen", [], null], ["UnMaximise", [], null], ["UnMinimise", [], null],
  ["Width", [], null], ["Zoom", [], null], ["ZoomIn", [], null], ["ZoomOut", [], null], ["ZoomReset", [], null],
  ["SnapAssist", [], null], ["Print", [], null],
  ["SetScreen", ["2"], { screenID: "2" }],
];

describe("window methods", () => {
  test("each sends its number and argument keys and resolves with the reply", async () => {
    const methods = Object.keys(Window).filter((name) => name !== "Get");
    assert.equal(methods.length, 53);
    assert.deepEqual(new Set([...cases.map(([name]) => name), "HandlePlatformFileDrop"]), new Set(methods));
    for (const [name, values, args] of cases) {
      sent = [];
      const reply = await Window[name](...values);
      assert.deepEqual(sent, [{ object: fixture.objects.Window, method: numbers[name], windowName: "", args }], name);
      assert.deepEqual(reply, { replied: numbers[name] }, name);
    }
  });

  test("an object from Get sends the name on every call, the own window none", async () => {
    const other = Window.Get("other");
    await other.SetTitle("y");
    await other.Center();
    await other.Get("third").Hide();
    await Window.SetTitle("x");
    assert.deepEqual(sent.map((s) => [s.windowName, s.method, s.args]), [
      ["other", numbers.SetTitle, { title: "y" }],
      ["other", numbers.Center, null],
      ["third", numbers.Hide, null],
      ["", numbers.SetTitle, { title: "x" }],
    ]);
  });

  test("methods taken off their object keep their window", async () => {
    const { SetSize } = newWindow("other");
    const size = Window.Size;
    await Promise.resolve().then(() => SetSize(800, 600));
    await [1].map(size)[0];
    assert.deepEqual(sent.map((s) => [s.windowName, s.method]), [["other", numbers.SetSize], ["", numbers.Size]]);
  });

  test("over HTTP the name travels in x-tolvy-window-name, and the own window sends none", async () => {
    setTransport(null);
    installWindow();
    const requests = installFetch(() => jsonReply({ width: 800, height: 600 }));
    assert.deepEqual(await Window.Get("other").Size(), { width: 800, height: 600 });
    await Window.Size();
    assert.equal(requests[0].headers["x-tolvy-window-name"], "other");
    assert.equal("x-tolvy-window-name" in requests[1].headers, false);
    assert.deepEqual(JSON.parse(requests[0].body), { object: 6, method: numbers.Size });
  });
});

describe("HandlePlatformFileDrop", () => {
  const target = { name: "drop-zone" };
  /** @param {Partial<import("../src/window.js").DropSupport>} over */
  function support(over = {}) {
    const cleared = { count: 0 };
    setDropSupport({
      enabled: () => true,
      targetAt: (x, y) => (x === 10 && y === 20 ? /** @type {any} */ (target) : null),
      details: () => ({ id: "zone", classList: ["a", "file-drop-target-active"], attributes: { id: "zone", "data-file-drop-target": "" } }),
      clearActive: () => void cleared.count++,
      ...over,
    });
    return cleared;
  }

  test("files dropped on a target go to method 50 with the target's details", async () => {
    const cleared = support();
    await Window.Get("other").HandlePlatformFileDrop(["/a", "/b"], 10, 20);
    assert.deepEqual(sent, [{
      object: 6,
      method: numbers.FilesDropped,
      windowName: "other",
      args: {
        filenames: ["/a", "/b"], x: 10, y: 20,
        elementDetails: { id: "zone", classList: ["a", "file-drop-target-active"], attributes: { id: "zone", "data-file-drop-target": "" } },
      },
    }]);
    assert.equal(cleared.count, 1);
  });

  test("nothing is sent outside a target, with file drop disabled, or before the page can look", async () => {
    support();
    await Window.HandlePlatformFileDrop(["/a"], 11, 20);
    support({ enabled: () => false });
    await Window.HandlePlatformFileDrop(["/a"], 10, 20);
    setDropSupport(null);
    await Window.HandlePlatformFileDrop(["/a"], 10, 20);
    assert.deepEqual(sent, []);
  });
});
