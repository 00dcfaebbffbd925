// The page side of windows in chromium, with real layout and real mouse input: window requests and their
// window names, drag and resize gestures posted to the back end, the context-menu policy, the markup
// attributes and the file-drop entries. What the runtime sends is read off the wire (runtime requests and
// the messages the bridge carries to the back end).
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, openRuntimePage, startHost } from "../support/harness.mjs";

let host;
let browser;
let page;
let pageErrors;
/** Runtime requests in order: {object, method, args, windowName}. */
let requests = [];
/** Messages the page posted to the back end, in order. */
let messages = [];

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, pageErrors } = await openRuntimePage(browser.context, host.url));
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if (path === "/tolvy/runtime") {
      const body = JSON.parse(request.postData());
      requests.push({ ...body, windowName: request.headers()["x-tolvy-window-name"] ?? null });
    } else if (path === "/.browser-host/message") {
      messages.push(JSON.parse(request.postData()));
    }
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

beforeEach(() => {
  requests = [];
  messages = [];
});

/** Replaces the page's content and re-scans its attributes. */
async function setContent(html) {
  await page.evaluate((markup) => {
    document.body.innerHTML = markup;
    window.tolvy.TML.Reload();
  }, html);
}

/** The element's box in the viewport. */
async function box(selector) {
  return page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, selector);
}

let barriers = 0;

/**
 * Waits until every message the page posted so far has reached the host: the bridge delivers them in order,
 * so a marker posted now arrives after them. The marker lacks the "tolvy:" prefix, which the back end ignores.
 */
async function settle() {
  const mark = `browser-test:barrier:${++barriers}`;
  const arrived = page.waitForRequest((r) => new URL(r.url()).pathname === "/.browser-host/message" &&
    r.postData() === JSON.stringify(mark), { timeout: 10_000 });
  await page.evaluate((m) => window._tolvy.invoke(m), mark);
  await arrived;
}

/** The calls named op that the host's window received on its platform side, in order. */
async function platformCalls(op) {
  const text = await page.evaluate((name) => window.tolvy.Call.ByName("main.BrowserTestService.PlatformCalls", name), op);
  return text === "" ? [] : text.split(";");
}

/**
 * Waits until the window has received at least n calls named op; returns them. Page messages are handled on
 * the back end's own queue, in order, after the bridge has answered.
 */
async function waitForPlatformCalls(op, n, deadlineMs = 10_000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const calls = await platformCalls(op);
    if (calls.length >= n) return calls;
    if (Date.now() > end) throw new Error(`${calls.length} calls of ${op}, expected ${n}`);
  }
}

/** Waits until at least n runtime requests have been seen. */
async function waitForRequests(n, deadlineMs = 10_000) {
  const end = Date.now() + deadlineMs;
  while (requests.length < n) {
    if (Date.now() > end) throw new Error(`${requests.length} runtime requests, expected ${n}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

const gestures = () => messages.filter((m) => m === "tolvy:drag" || String(m).startsWith("tolvy:resize:"));

describe("windows", () => {
  test("requests reach object 6 with the method's keys; Get names its window on every call", async () => {
    await page.evaluate(async () => {
      const { Window } = window.tolvy;
      const other = Window.Get("other");
      const quiet = (p) => p.catch(() => null);
      await quiet(Window.SetTitle("x"));
      await quiet(other.SetTitle("y"));
      await quiet(other.Center());
      const { SetSize } = Window;
      await quiet(SetSize(800.7, 600));
    });
    assert.deepEqual(requests, [
      { object: 6, method: 34, args: { title: "x" }, windowName: null },
      { object: 6, method: 34, args: { title: "y" }, windowName: "other" },
      { object: 6, method: 1, windowName: "other" },
      { object: 6, method: 33, args: { width: 800.7, height: 600 }, windowName: null },
    ]);
  });

  test("window.tolvy offers Window and TML, and window._tolvy the back end's entries", async () => {
    const offered = await page.evaluate(() => ({
      Window: typeof window.tolvy.Window.Get,
      TML: [typeof window.tolvy.TML.Enable, typeof window.tolvy.TML.Reload],
      entries: ["setResizable", "handlePlatformFileDrop", "handleDragEnter", "handleDragOver", "handleDragLeave"]
        .map((name) => typeof window._tolvy[name]),
    }));
    assert.deepEqual(offered, { Window: "function", TML: ["function", "function"], entries: Array(5).fill("function") });
  });
});

describe("dragging", () => {
  before(async () => {
    await setContent(`
      <style>
        /* No text selection on a handle: a press on selected text would start the browser's own drag. */
        #handle { --tolvy-draggable: drag; position: absolute; left: 50px; top: 50px; width: 200px; height: 100px;
                  padding: 20px; border: 5px solid black; user-select: none; }
      </style>
      <div id="handle"><span id="child">child</span></div>`);
  });

  test("press and moves on a handle or a child inheriting it start one window drag per gesture", async () => {
    const dragsBefore = (await platformCalls("startDrag")).length;
    const handle = await box("#handle");
    const child = await box("#child");
    for (const [x, y] of [[handle.x + 60, handle.y + 40], [child.x + 10, child.y + 10]]) {
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 5, y + 5);
      await page.mouse.move(x + 10, y + 10);
      await page.mouse.up();
    }
    await settle();
    assert.deepEqual(gestures(), ["tolvy:drag", "tolvy:drag"]);
    assert.equal((await waitForPlatformCalls("startDrag", dragsBefore + 2)).length, dragsBefore + 2);
  });

  // Headless chromium hides scroll bars, so presses on one are left to the node tests.
  test("a double click or a press in the padding or the border start none", async () => {
    const dragsBefore = (await platformCalls("startDrag")).length;
    const h = await box("#handle");
    await page.mouse.dblclick(h.x + 60, h.y + 40);
    // Left, top, right and bottom padding, then the right border.
    const points = [[h.x + 15, h.y + 40], [h.x + 60, h.y + 15], [h.x + h.width - 12, h.y + 40],
      [h.x + 60, h.y + h.height - 12], [h.x + h.width - 2, h.y + 40]];
    for (const [x, y] of points) {
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x - 3, y - 3);
      await page.mouse.up();
    }
    await settle();
    assert.deepEqual(gestures(), []);
    // One drag after them: once the back end has handled it, it has handled whatever came before.
    await page.mouse.move(h.x + 100, h.y + 50);
    await page.mouse.down();
    await page.mouse.move(h.x + 104, h.y + 54);
    await page.mouse.up();
    await settle();
    assert.deepEqual(gestures(), ["tolvy:drag"]);
    assert.equal((await waitForPlatformCalls("startDrag", dragsBefore + 1)).length, dragsBefore + 1);
  });

  test("a click during a drag does not reach the page; after the drag it does", async () => {
    const h = await box("#handle");
    await page.evaluate(() => {
      window.clicks = 0;
      document.getElementById("child").addEventListener("click", () => window.clicks++);
    });
    // Away from the earlier presses, which would make this one a double click.
    await page.mouse.move(h.x + 120, h.y + 60);
    await page.mouse.down();
    await page.mouse.move(h.x + 130, h.y + 70);
    await page.evaluate(() => document.getElementById("child").click());
    const during = await page.evaluate(() => window.clicks);
    await page.mouse.up();
    await page.evaluate(() => { window.clicks = 0; });
    await page.evaluate(() => document.getElementById("child").click());
    assert.deepEqual([during, await page.evaluate(() => window.clicks)], [0, 1]);
  });

  test("no resize cursor on this platform; linux with frameless shows one and starts one resize", async () => {
    const viewport = await page.evaluate(() => ({ w: document.documentElement.clientWidth, h: document.documentElement.clientHeight }));
    await page.evaluate(() => window._tolvy.setResizable(true));
    await page.mouse.move(viewport.w - 2, viewport.h - 2);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).cursor), "auto");

    await page.evaluate(() => {
      window.savedEnvironment = window._tolvy.environment;
      window._tolvy.environment = { ...window._tolvy.environment, OS: "linux" };
      window._tolvy.flags.frameless = true;
    });
    try {
      await page.mouse.move(viewport.w - 3, viewport.h - 3);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).cursor), "nwse-resize");
      await page.mouse.down();
      await page.mouse.move(viewport.w - 1, viewport.h - 1);
      await page.mouse.move(viewport.w, viewport.h);
      await page.mouse.up();
      await page.mouse.move(viewport.w / 2, viewport.h / 2);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).cursor), "auto");
      await settle();
      assert.deepEqual(gestures(), ["tolvy:resize:se-resize"]);
      assert.deepEqual(await waitForPlatformCalls("startResize", 1), ["startResize(se-resize)"]);
    } finally {
      await page.evaluate(() => {
        window._tolvy.environment = window.savedEnvironment;
        delete window._tolvy.flags.frameless;
        window._tolvy.setResizable(false);
      });
    }
  });
});

describe("context menu", () => {
  before(async () => {
    await setContent(`
      <style>
        #menu { --custom-contextmenu: test-menu; --custom-contextmenu-data: row-7; }
        #shown { --default-contextmenu: show; }
        div, p, input { margin: 10px; height: 30px; }
      </style>
      <div id="menu"><b id="inside">menu</b></div>
      <p id="text">plain text</p>
      <input id="field" value="words">
      <input id="readonly" value="words" readonly>
      <p id="shown">shown</p>`);
    // A listener after the runtime's: it sees whether the browser's menu was prevented.
    await page.evaluate(() => {
      window.menuPrevented = [];
      window.addEventListener("contextmenu", (e) => {
        window.menuPrevented.push(e.defaultPrevented);
        window.menuAt = { x: e.clientX, y: e.clientY };
        e.preventDefault();  // headless chromium shows no menu anyway; keep the page quiet
      });
    });
  });

  /** Right-clicks the element's centre; returns whether the browser's menu was prevented. */
  async function rightClick(selector) {
    const b = await box(selector);
    await page.evaluate(() => { window.menuPrevented = []; });
    await page.mouse.click(b.x + 5, b.y + 5, { button: "right" });
    const seen = await page.evaluate(() => window.menuPrevented);
    assert.equal(seen.length, 1, selector);
    return seen[0];
  }

  test("a right click on a named menu asks the back end to open it at the pointer with its data", async () => {
    assert.equal(await rightClick("#inside"), true);
    const at = await page.evaluate(() => window.menuAt);
    await waitForRequests(1);
    assert.deepEqual(requests, [{ object: 4, method: 0, args: { id: "test-menu", ...at, data: "row-7" }, windowName: null }]);
  });

  test("outside debug the browser's menu shows only on editable text and where the page asks", async () => {
    await page.evaluate(() => { window._tolvy.environment = { ...window._tolvy.environment, Debug: false }; });
    try {
      const outcome = {};
      for (const id of ["text", "field", "readonly", "shown"]) outcome[id] = await rightClick(`#${id}`);
      assert.deepEqual(outcome, { text: true, field: false, readonly: true, shown: false });
    } finally {
      await page.evaluate(() => { window._tolvy.environment = { ...window._tolvy.environment, Debug: true }; });
    }
    assert.equal(await rightClick("#text"), false, "in debug");
  });
});

describe("markup attributes", () => {
  // What the attributes send, read at the transport; backend_objects.test.mjs follows them to the back end.
  before(async () => {
    await page.evaluate(() => {
      window.sentThrough = [];
      window.nextAnswer = "No";
      window.tolvy.setTransport({
        call: async (object, method, windowName, args) => {
          window.sentThrough.push({ object, method, windowName, args });
          return object === 5 ? window.nextAnswer : {};
        },
      });
    });
  });

  after(async () => {
    await page.evaluate(() => window.tolvy.setTransport(null));
  });

  async function clickAndCollect(selector, count) {
    await page.evaluate(() => { window.sentThrough = []; });
    await page.click(selector);
    await page.waitForFunction((n) => window.sentThrough.length >= n, count, { timeout: 5_000 });
    // A request more than expected would come in the same turn of the page's work.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    return page.evaluate(() => window.sentThrough);
  }

  test("confirm asks the question; Yes lets the event go, No emits nothing", async () => {
    await setContent(`<button id="b" tml-event="erased" tml-confirm="Erase?">erase</button>`);
    const question = { object: 5, method: 3, windowName: "", args: {
      Title: "Confirm", Message: "Erase?", Detached: false, Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true }],
    } };
    assert.deepEqual(await clickAndCollect("#b", 1), [question]);
    await page.evaluate(() => { window.nextAnswer = "Yes"; });
    assert.deepEqual(await clickAndCollect("#b", 2), [
      question, { object: 3, method: 0, windowName: "", args: { name: "erased", data: null } },
    ]);
  });

  test("data-tml-window runs on the own window and on the target window; tml-openurl opens; Reload keeps one listener", async () => {
    await setContent(`
      <button id="own" data-tml-window="Center">own</button>
      <button id="other" data-tml-window="Center" data-tml-target-window="other">other</button>
      <a id="link" tml-openurl="https://example.com/docs">docs</a>
      <button id="bad" tml-window="constructor">bad</button>`);
    await page.evaluate(() => { window.tolvy.TML.Reload(); window.tolvy.TML.Reload(); });
    assert.deepEqual(await clickAndCollect("#own", 1), [{ object: 6, method: 1, windowName: "", args: null }]);
    assert.deepEqual(await clickAndCollect("#other", 1), [{ object: 6, method: 1, windowName: "other", args: null }]);
    assert.deepEqual(await clickAndCollect("#link", 1), [{ object: 9, method: 0, windowName: "", args: { url: "https://example.com/docs" } }]);
    const errors = [];
    const onConsole = (m) => { if (m.type() === "error") errors.push(m.text()); };
    page.on("console", onConsole);
    await page.evaluate(() => { window.sentThrough = []; });
    await page.click("#bad");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    page.off("console", onConsole);
    assert.deepEqual(await page.evaluate(() => window.sentThrough), []);
    assert.ok(errors.some((e) => e.includes("no method 'constructor'")), errors.join("\n"));
  });
});

describe("file drop", () => {
  before(async () => {
    await setContent(`
      <style> #zone { margin: 20px; width: 200px; height: 120px; } #other { height: 60px; } </style>
      <section id="zone" class="panel" data-file-drop-target data-kind="images"><span id="in">drop here</span></section>
      <p id="other">elsewhere</p>`);
  });

  after(async () => {
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = false; });
  });

  const activeIds = () => page.evaluate(() => [...document.querySelectorAll(".file-drop-target-active")].map((e) => e.id));

  test("native files dropped inside a target's child are reported with the target's details", async () => {
    const inner = await box("#in");
    const other = await box("#other");
    const x = Math.round(inner.x + 3);
    const y = Math.round(inner.y + 3);
    // This host's window does not take file drops, and so tells the page; a window that does says true.
    await page.evaluate(() => window.tolvy.Window.HandlePlatformFileDrop(["/a"], 0, 0).catch(() => null));
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = true; });
    await page.evaluate(({ x, y }) => {
      window._tolvy.handleDragEnter();
      window._tolvy.handleDragOver(x, y);
    }, { x, y });
    assert.deepEqual(await activeIds(), ["zone"]);
    await page.evaluate(({ x, y }) => window._tolvy.handleDragOver(x, y), { x: Math.round(other.x + 3), y: Math.round(other.y + 3) });
    assert.deepEqual(await activeIds(), []);
    await page.evaluate(({ x, y }) => window._tolvy.handleDragOver(x, y), { x, y });
    await page.evaluate(({ x, y }) => window._tolvy.handlePlatformFileDrop(["/a", "/b"], x, y).catch(() => null), { x, y });
    await page.evaluate(({ x, y }) => window._tolvy.handlePlatformFileDrop(["/c"], x, y).catch(() => null),
      { x: Math.round(other.x + 3), y: Math.round(other.y + 3) });
    assert.deepEqual(requests, [{
      object: 6, method: 50, windowName: null,
      args: {
        filenames: ["/a", "/b"], x, y,
        elementDetails: {
          id: "zone", classList: ["panel", "file-drop-target-active"],
          attributes: { id: "zone", class: "panel file-drop-target-active", "data-file-drop-target": "", "data-kind": "images" },
        },
      },
    }]);
    assert.deepEqual(await activeIds(), []);
  });

  test("page drags with files are prevented and marked, other drags left alone", async () => {
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = true; });
    const outcome = await page.evaluate(() => {
      const fire = (type, target, withFiles) => {
        const data = new DataTransfer();
        if (withFiles) data.items.add(new File(["x"], "x.txt", { type: "text/plain" }));
        else data.setData("text/plain", "words");
        const r = target.getBoundingClientRect();
        const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + 3, clientY: r.top + 3 });
        target.dispatchEvent(event);
        return { prevented: event.defaultPrevented, active: [...document.querySelectorAll(".file-drop-target-active")].map((e) => e.id) };
      };
      const inner = document.getElementById("in");
      const other = document.getElementById("other");
      return {
        enter: fire("dragenter", inner, true),
        elsewhere: fire("dragover", other, true),
        over: fire("dragover", inner, true),
        drop: fire("drop", inner, true),
        text: fire("dragover", inner, false),
        textDrop: fire("drop", inner, false),
      };
    });
    assert.deepEqual(outcome, {
      enter: { prevented: true, active: ["zone"] },
      elsewhere: { prevented: true, active: [] },
      over: { prevented: true, active: ["zone"] },
      drop: { prevented: true, active: [] },
      text: { prevented: false, active: [] },
      textDrop: { prevented: false, active: [] },
    });
  });
});

test("the page raised no uncaught error", () => {
  assert.deepEqual(pageErrors.map(String), []);
});
