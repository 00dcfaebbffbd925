// Loading the runtime module into a page: what it installs and announces.

import assert from "node:assert/strict";
import { afterEach, test } from "node:test";

import { getTransport, setTransport } from "../src/caller.js";
import { installDom } from "./fake_dom.js";
import { installFetch, installWindow } from "./fake_fetch.js";

const publicNames = [
  "Android", "Application", "Browser", "Call", "CancelError", "CancellablePromise", "CancelledRejectionError",
  "Clipboard", "Create", "Dialogs", "Events", "Flags", "IOS", "Screens", "System", "TML", "Updater", "Window", "clientId",
  "getTransport", "loadOptionalScript", "objectNames", "setTransport",
];

let loads = 0;

/** Evaluates the entry module afresh against the current window. */
async function load(t) {
  const logged = t.mock.method(console, "log", () => {});
  const module = await import(`../src/index.js?load=${++loads}`);
  return { module, logged };
}

function fakeDocument() {
  installDom([]);
}

afterEach(() => {
  setTransport(null);
  delete globalThis.window;
  delete globalThis.document;
});

test("connects the page: entries in window._tolvy, ready message, custom script probe, window.tolvy", async (t) => {
  const posted = /** @type {unknown[]} */ ([]);
  const win = installWindow({
    webkit: { messageHandlers: { external: { postMessage: (/** @type {unknown} */ m) => void posted.push(m) } } },
  });
  // The bootstrap ran first here: its namespace and flags are kept.
  win._tolvy = { flags: { frameless: true } };
  win.tolvy = {};
  fakeDocument();
  const requests = installFetch(() => new Response("404 page not found", { status: 404 }));

  const { module, logged } = await load(t);

  assert.deepEqual(posted, ["tolvy:runtime:ready"]);
  assert.deepEqual(requests.map((r) => [r.url, r.method]), [["/tolvy/custom.js", "HEAD"]]);
  assert.deepEqual(logged.mock.calls.map((c) => c.arguments), [["Tolvy Runtime Loaded"]]);

  const internal = win._tolvy;
  assert.deepEqual(internal.flags, { frameless: true });
  for (const entry of ["setResizable", "handlePlatformFileDrop", "handleDragEnter", "handleDragOver", "handleDragLeave"]) {
    assert.equal(typeof internal[entry], "function", entry);
  }
  assert.equal(internal.handlePlatformFileDrop, module.Window.HandlePlatformFileDrop);
  // The context menu and the file-drop listeners are in place; the mouse handlers wait for the environment.
  assert.equal(win.listeners.count("contextmenu"), 1);
  assert.deepEqual(["dragenter", "dragover", "dragleave", "drop"].map((t) => /** @type {any} */ (document).count(t)), [1, 1, 1, 1]);
  assert.equal(internal.clientId, module.clientId);
  internal.invoke("tolvy:drag");
  assert.deepEqual(posted, ["tolvy:runtime:ready", "tolvy:drag"]);

  assert.deepEqual(Object.keys(win.tolvy).sort(), [...publicNames].sort());
  for (const name of publicNames) assert.equal(win.tolvy[name], module[name], name);
  assert.equal(win.tolvy.Flags.GetFlag("frameless"), true);

  const seen = /** @type {any[]} */ ([]);
  win.tolvy.Events.On("greeting", (/** @type {any} */ e) => seen.push(e));
  internal.dispatchTolvyEvent({ name: "greeting", data: "hello", sender: "main" });
  assert.deepEqual(seen.map((e) => ({ ...e })), [{ name: "greeting", data: "hello", sender: "main" }]);
});

test("works when the bootstrap runs after the module", async (t) => {
  const win = installWindow({ webkit: { messageHandlers: { external: { postMessage: () => {} } } } });
  fakeDocument();
  installFetch(() => new Response(null, { status: 404 }));
  await load(t);
  assert.equal(typeof win._tolvy.dispatchTolvyEvent, "function");

  // What the bootstrap does to the namespaces when it comes later.
  win._tolvy = win._tolvy || {};
  win._tolvy.flags = { late: 1 };
  win._tolvy.environment = { OS: "darwin", Arch: "arm64", Debug: true };
  win.tolvy = win.tolvy || {};
  assert.equal(win.tolvy.Flags.GetFlag("late"), 1);
  assert.equal(win.tolvy.System.IsMac(), true);
  assert.equal(typeof win._tolvy.dispatchTolvyEvent, "function");
});

test("a host bridge found at load carries requests and messages", async (t) => {
  const bridged = /** @type {unknown[]} */ ([]);
  const win = installWindow();
  win.tolvy = {
    invoke: (/** @type {unknown} */ m) => void bridged.push(m),
    invokeAsync: () => {},
  };
  fakeDocument();
  installFetch(() => new Response(null, { status: 404 }));
  await load(t);
  assert.notEqual(getTransport(), null);
  assert.equal(typeof win._tolvyAndroidCallback, "function");
  assert.deepEqual(bridged, ["tolvy:runtime:ready"]);
});

test("the committed bundle is one module with the same API and start-up", async (t) => {
  const posted = /** @type {unknown[]} */ ([]);
  const win = installWindow({
    webkit: { messageHandlers: { external: { postMessage: (/** @type {unknown} */ m) => void posted.push(m) } } },
  });
  fakeDocument();
  installFetch(() => new Response(null, { status: 404 }));
  t.mock.method(console, "log", () => {});
  const bundle = await import("../dist/runtime.js");
  assert.deepEqual(Object.keys(bundle).sort(), [...publicNames].sort());
  assert.deepEqual(Object.keys(win.tolvy).sort(), [...publicNames].sort());
  assert.deepEqual(posted, ["tolvy:runtime:ready"]);
  assert.equal(typeof win._tolvy.dispatchTolvyEvent, "function");
});
