// The context-menu policy, the markup attributes and the page side of file drop, against a small document.

import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { setTransport } from "../src/caller.js";
import { onContextMenu } from "../src/context_menu.js";
import * as FileDrop from "../src/file_drop.js";
import { DialogMethods, WindowMethods, objectNames } from "../src/numbers.js";
import * as TML from "../src/tml.js";
import { Window } from "../src/window.js";
import { FakeElement, FakeEvent, installDom } from "./fake_dom.js";
import { installWindow, waitFor } from "./fake_fetch.js";

/** @type {{object: number, method: number, windowName: string, args: any}[]} */
let sent;
/** What the fake back end answers to a call; undefined answers null. */
let answer = (/** @type {number} */ _object, /** @type {number} */ _method) => /** @type {any} */ (null);
/** @type {any} */
let win;

beforeEach(() => {
  sent = [];
  answer = () => null;
  setTransport({
    call: async (object, method, windowName, args) => {
      sent.push({ object, method, windowName, args });
      return answer(object, method);
    },
  });
  win = installWindow({ _tolvy: { flags: {}, environment: { OS: "darwin", Arch: "arm64", Debug: false } } });
});

afterEach(() => {
  setTransport(null);
  delete globalThis.window;
  delete globalThis.document;
});

describe("context menu", () => {
  /** @param {FakeElement} target */
  function rightClick(target) {
    const event = new FakeEvent("contextmenu", { target, clientX: 12, clientY: 34 });
    onContextMenu(/** @type {any} */ (event));
    return event.defaultPrevented;
  }

  test("an element naming a back-end menu opens it at the pointer with its data", () => {
    const parent = new FakeElement("div", { style: { "--custom-contextmenu": " test-menu ", "--custom-contextmenu-data": "row-7" } });
    const text = new FakeElement("span", { parent });
    installDom([parent, text]);
    win._tolvy.environment.Debug = true;
    assert.equal(rightClick(text), true);
    assert.deepEqual(sent, [{
      object: objectNames.ContextMenu, method: 0, windowName: "", args: { id: "test-menu", x: 12, y: 34, data: "row-7" },
    }]);
  });

  test("the browser's menu: where it is prevented and where it is left alone", () => {
    const hide = new FakeElement("div", { style: { "--default-contextmenu": "hide" } });
    const show = new FakeElement("div", { style: { "--default-contextmenu": "show" } });
    /** @type {[string, FakeElement, boolean][]} name, target, prevented */
    const cases = [
      ["plain text", new FakeElement("p"), true],
      ["an enabled text input", new FakeElement("input", { attributes: { type: "text" }, props: { selectionStart: 0, selectionEnd: 0 } }), false],
      ["an input without a type", new FakeElement("input", { props: { selectionStart: 0, selectionEnd: 0 } }), false],
      ["a text area", new FakeElement("textarea", { props: { selectionStart: 0, selectionEnd: 0 } }), false],
      ["a read-only input", new FakeElement("input", { props: { readOnly: true, selectionStart: 0, selectionEnd: 0 } }), true],
      ["a disabled input with a selection", new FakeElement("input", { props: { disabled: true, selectionStart: 1, selectionEnd: 3 } }), false],
      ["a checkbox", new FakeElement("input", { attributes: { type: "checkbox" }, props: { selectionStart: null } }), true],
      ["editable content", new FakeElement("div", { props: { isContentEditable: true } }), false],
      ["show", new FakeElement("p", { parent: show }), false],
      ["hide on a text input", new FakeElement("input", { parent: hide, props: { selectionStart: 0, selectionEnd: 0 } }), true],
    ];
    installDom(cases.map(([, element]) => element));
    for (const [name, element, prevented] of cases) assert.equal(rightClick(element), prevented, name);

    const selected = new FakeElement("p");
    win.selection = { text: "some words", ranges: [selected] };
    assert.equal(rightClick(selected), false, "text holding the selection");
    assert.equal(rightClick(new FakeElement("p")), true, "text outside the selection");

    win._tolvy.environment.Debug = true;
    assert.equal(rightClick(new FakeElement("p", { parent: hide })), false, "debug");
    assert.deepEqual(sent, []);
  });
});

describe("markup attributes", () => {
  /** @param {FakeElement} element @param {string} [type] */
  function trigger(element, type = "click") {
    element.dispatchEvent(new FakeEvent(type, { target: element }));
  }

  test("event, window method and URL run in that order on the trigger, with or without the data- prefix", async () => {
    const all = new FakeElement("button", { attributes: { "tml-event": "saved", "data-tml-window": "Center", "tml-openurl": "https://example.com/" } });
    const other = new FakeElement("button", { attributes: { "data-tml-window": "SetTitle", "tml-target-window": "other", "data-tml-trigger": "mouseover  focus" } });
    installDom([all, other]);
    TML.Enable();
    trigger(all);
    await waitFor(() => sent.length === 3);
    trigger(other, "click");
    trigger(other, "mouseover");
    trigger(other, "focus");
    await waitFor(() => sent.length === 5);
    assert.deepEqual(sent.map((s) => [s.object, s.method, s.windowName, s.args]), [
      [objectNames.Events, 0, "", { name: "saved", data: null }],
      [objectNames.Window, WindowMethods.Center, "", null],
      [objectNames.Browser, 0, "", { url: "https://example.com/" }],
      [objectNames.Window, WindowMethods.SetTitle, "other", { title: undefined }],
      [objectNames.Window, WindowMethods.SetTitle, "other", { title: undefined }],
    ]);
  });

  test("a confirmation asks the question and goes on only on Yes", async () => {
    const button = new FakeElement("button", { attributes: { "tml-event": "erase", "data-tml-confirm": "Erase all?" } });
    installDom([button]);
    TML.Reload();
    for (const reply of ["No", "Yes"]) {
      answer = (object) => (object === objectNames.Dialog ? reply : null);
      trigger(button);
      await waitFor(() => sent.length > 0 && (reply === "No" ? true : sent.length === 2));
      await new Promise((resolve) => setImmediate(resolve));
    }
    assert.deepEqual(sent.map((s) => [s.object, s.method, s.args]), [
      [objectNames.Dialog, DialogMethods.Question, {
        Title: "Confirm", Message: "Erase all?", Detached: false, Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true }],
      }],
      [objectNames.Dialog, DialogMethods.Question, {
        Title: "Confirm", Message: "Erase all?", Detached: false, Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true }],
      }],
      [objectNames.Events, 0, { name: "erase", data: null }],
    ]);
  });

  test("tml-window calls only the window object's own methods", async (t) => {
    const errors = t.mock.method(console, "error", () => {});
    const names = ["constructor", "__proto__", "toString", "hasOwnProperty", "NoSuchMethod"];
    const elements = names.map((name) => new FakeElement("button", { attributes: { "tml-window": name } }));
    installDom(elements);
    TML.Reload();
    for (const element of elements) trigger(element);
    await waitFor(() => errors.mock.callCount() === names.length);
    assert.deepEqual(sent, []);
    assert.match(String(errors.mock.calls[0].arguments[0]), /no method 'constructor'/);
  });

  test("Reload drops the earlier listeners: one click sends one request", async () => {
    const button = new FakeElement("button", { attributes: { "tml-event": "once" } });
    installDom([button]);
    TML.Reload();
    TML.Reload();
    TML.Reload();
    assert.equal(button.count("click"), 1);
    trigger(button);
    await waitFor(() => sent.length === 1);
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(sent.length, 1);
  });

  test("without abort signals Reload removes the listeners it registered", async (t) => {
    const saved = globalThis.AbortController;
    t.after(() => {
      globalThis.AbortController = saved;
    });
    const button = new FakeElement("button", { attributes: { "tml-event": "once", "tml-trigger": "click keyup" } });
    installDom([button]);
    TML.Reload();
    // @ts-ignore
    globalThis.AbortController = undefined;
    TML.Reload();
    TML.Reload();
    assert.deepEqual([button.count("click"), button.count("keyup")], [1, 1]);
  });

  test("Enable waits for the document", () => {
    const button = new FakeElement("button", { attributes: { "tml-event": "late" } });
    const doc = installDom([button], { readyState: "loading" });
    TML.Enable();
    assert.equal(button.count("click"), 0);
    doc.dispatchEvent(new FakeEvent("DOMContentLoaded"));
    assert.equal(button.count("click"), 1);
  });
});

describe("file drop", () => {
  /** @type {FakeElement} */ let zone;
  /** @type {FakeElement} */ let inner;
  /** @type {FakeElement} */ let outside;
  /** @type {any} */ let doc;

  beforeEach(() => {
    zone = new FakeElement("section", {
      attributes: { id: "zone", class: "panel wide", "data-file-drop-target": "", "data-kind": "images" },
      box: { left: 0, top: 0, width: 200, height: 200 },
    });
    inner = new FakeElement("span", { parent: zone, box: { left: 50, top: 50, width: 20, height: 20 } });
    outside = new FakeElement("p", { box: { left: 300, top: 0, width: 100, height: 100 } });
    doc = installDom([zone, inner, outside]);
    FileDrop.installFileDrop(win._tolvy);
  });

  /** @param {string} type @param {number} x @param {number} y @param {string[]} types @param {any} [relatedTarget] */
  function drag(type, x, y, types = ["Files"], relatedTarget = undefined) {
    const event = new FakeEvent(type, { clientX: x, clientY: y, relatedTarget, dataTransfer: { types, dropEffect: "move" } });
    doc.dispatchEvent(event);
    return event;
  }

  const active = () => doc.elements.filter((/** @type {FakeElement} */ e) => e.classList.contains(FileDrop.DROP_TARGET_ACTIVE_CLASS));

  test("native files dropped inside a target's child reach method 50 with the target's details", async () => {
    win._tolvy.handleDragEnter();
    win._tolvy.handleDragOver(55, 55);
    assert.deepEqual(active(), [zone]);
    await win._tolvy.handlePlatformFileDrop(["/a", "/b"], 55, 55);
    assert.deepEqual(sent, [{
      object: objectNames.Window, method: WindowMethods.FilesDropped, windowName: "",
      args: {
        filenames: ["/a", "/b"], x: 55, y: 55,
        elementDetails: {
          id: "zone", classList: ["panel", "wide", "file-drop-target-active"],
          attributes: { id: "zone", class: "panel wide file-drop-target-active", "data-file-drop-target": "", "data-kind": "images" },
        },
      },
    }]);
    assert.deepEqual(active(), []);
  });

  test("outside a target, or with enableFileDrop false, nothing is sent and nothing is marked", async () => {
    await Window.HandlePlatformFileDrop(["/a"], 350, 50);
    await Window.HandlePlatformFileDrop(["/a"], 900, 900);
    win._tolvy.flags.enableFileDrop = false;
    win._tolvy.handleDragEnter();
    win._tolvy.handleDragOver(55, 55);
    assert.deepEqual(active(), []);
    await Window.HandlePlatformFileDrop(["/a"], 55, 55);
    const over = drag("dragover", 55, 55);
    assert.deepEqual([over.defaultPrevented, over.dataTransfer.dropEffect, active()], [true, "none", []]);
    assert.deepEqual(sent, []);
  });

  test("native drag feedback sets and clears the class only while a native drag is active", () => {
    win._tolvy.handleDragOver(55, 55);
    assert.deepEqual(active(), []);
    win._tolvy.handleDragEnter();
    win._tolvy.handleDragOver(55, 55);
    assert.deepEqual(active(), [zone]);
    win._tolvy.handleDragOver(350, 50);
    assert.deepEqual(active(), []);
    win._tolvy.handleDragOver(10, 10);
    win._tolvy.handleDragLeave();
    assert.deepEqual(active(), []);
  });

  test("page drags with files are prevented and marked; other drags are left alone", () => {
    const enter = drag("dragenter", 55, 55);
    assert.deepEqual([enter.defaultPrevented, enter.dataTransfer.dropEffect, active()], [true, "copy", [zone]]);
    const out = drag("dragover", 350, 50);
    assert.deepEqual([out.defaultPrevented, out.dataTransfer.dropEffect, active()], [true, "none", []]);
    drag("dragover", 10, 10);
    // Leaving for a child of the target keeps the mark, leaving it for elsewhere or the document clears it.
    drag("dragleave", 10, 10, ["Files"], inner);
    assert.deepEqual(active(), [zone]);
    drag("dragleave", 10, 10, ["Files"], outside);
    assert.deepEqual(active(), []);
    drag("dragover", 10, 10);
    drag("dragleave", 10, 10, ["Files"], null);
    assert.deepEqual(active(), []);
    drag("dragover", 10, 10);
    assert.equal(drag("drop", 10, 10).defaultPrevented, true);
    assert.deepEqual(active(), []);

    for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
      const text = drag(type, 10, 10, ["text/plain"]);
      assert.deepEqual([text.defaultPrevented, text.dataTransfer.dropEffect], [false, "move"], type);
    }
    assert.deepEqual(active(), []);
    assert.deepEqual(sent, []);
  });
});
