// The page runtime in chromium against the back end's own answers: what each window received on its platform
// side, errors through the application's error path, events heard by back-end listeners, dialogs the host
// answers as the user would, the opener, the pasteboard, screens and files the native side drops. The
// test service (host/test_service.hpp) reads the back end and plays the native parts.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, openRuntimePage, startHost } from "../support/harness.mjs";

let host;
let browser;
let page;
let pageErrors;
/** Runtime requests in order: {object, method, args, windowName}, and their replies' statuses by index. */
let requests = [];

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, pageErrors } = await openRuntimePage(browser.context, host.url));
  page.on("request", (request) => {
    if (new URL(request.url()).pathname !== "/tolvy/runtime") return;
    const body = JSON.parse(request.postData());
    // The test service's own calls are the test's reading, not the page's doing.
    if (body.object === 0) return;
    requests.push({ ...body, windowName: request.headers()["x-tolvy-window-name"] ?? null });
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

beforeEach(() => {
  requests = [];
});

/** Calls a test-service method from the page. */
function service(method, ...args) {
  return page.evaluate(([m, a]) => window.tolvy.Call.ByName(`main.BrowserTestService.${m}`, ...a), [method, args]);
}

/** Reads with read() until done(value) holds; fails at the deadline with what was last read. */
async function until(read, done, what, deadlineMs = 10_000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: last read ${JSON.stringify(value)}`);
  }
}

/** The calls named op that window received on its platform side, once there are at least n. */
function windowCalls(window, op, n) {
  return until(() => service("WindowCalls", window, op), (calls) => calls.length >= n, `${n} ${op} calls on ${window}`);
}

/** The page's rejection text for the promise that run returns, or null when it resolves. */
function rejection(run) {
  return page.evaluate(`(async () => { try { await (${run})(); return null; } catch (err) { return err.message; } })()`);
}

async function setContent(html) {
  await page.evaluate((markup) => {
    document.body.innerHTML = markup;
    window.tolvy.TML.Reload();
  }, html);
}

async function box(selector) {
  return page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, selector);
}

describe("windows", () => {
  test("methods act on the own window, on a window got by name, and taken off their object", async () => {
    const outcome = await page.evaluate(async () => {
      const { Window } = window.tolvy;
      await Window.SetTitle("x");
      await Window.SetSize(800.7, 600);
      const size = await Window.Size();
      await Window.Get("other").SetTitle("y");
      const { SetTitle } = Window.Get("other");
      await SetTitle("z");
      return { size, otherSize: await Window.Get("other").Size() };
    });
    assert.deepEqual(outcome, { size: { width: 800, height: 600 }, otherSize: { width: 400, height: 300 } });
    assert.deepEqual(await windowCalls("other", "setTitle", 2), ["setTitle(y)", "setTitle(z)"]);
    assert.deepEqual(await windowCalls("main", "setTitle", 1), ["setTitle(x)"]);
    assert.deepEqual((await service("WindowCalls", "main", "setSize")).at(-1), "setSize(800,600)");
    assert.deepEqual(requests.map((r) => r.windowName), [null, null, null, "other", "other", "other"]);
  });

  test("a bad argument rejects with the back end's text and leaves the window alone", async () => {
    const before = (await service("WindowCalls", "main", "setAlwaysOnTop")).length;
    assert.equal(await rejection("() => window.tolvy.Window.SetAlwaysOnTop(1)"),
      "Invalid window call: missing or invalid argument 'alwaysOnTop'");
    assert.equal((await service("WindowCalls", "main", "setAlwaysOnTop")).length, before);
  });
});

describe("context menu", () => {
  before(async () => {
    await setContent(`
      <style>
        #menu { --custom-contextmenu: test-menu; --custom-contextmenu-data: row-7; height: 40px; }
        #unknown { --custom-contextmenu: no-such-menu; height: 40px; }
      </style>
      <div id="menu"><b id="inside">menu</b></div>
      <div id="unknown">unknown</div>`);
  });

  test("a registered menu opens in the back end's window at the pointer with the data", async () => {
    const b = await box("#inside");
    const x = Math.round(b.x + 4);
    const y = Math.round(b.y + 4);
    await page.mouse.click(x, y, { button: "right" });
    assert.deepEqual(await windowCalls("main", "openContextMenu", 1), [`openContextMenu(test-menu,${x},${y},row-7)`]);
    assert.deepEqual(await service("WindowCalls", "other", "openContextMenu"), []);
  });

  test("an unknown name reaches the window's error path and opens nothing", async () => {
    const errorsBefore = (await service("WaitErrors", 0)).length;
    const b = await box("#unknown");
    await page.mouse.click(b.x + 4, b.y + 4, { button: "right" });
    const errors = await service("WaitErrors", errorsBefore + 1);
    assert.deepEqual(errors.slice(errorsBefore), ["in window 'main': no context menu found for id: no-such-menu"]);
    assert.equal((await service("WindowCalls", "main", "openContextMenu")).length, 1);
  });
});

describe("markup attributes", () => {
  test("tml-confirm asks a real Question: No emits nothing, Yes lets the event reach a listener with null data", async () => {
    await service("Listen", "tml-erased");
    await setContent(`<button id="erase" tml-event="tml-erased" tml-confirm="Erase everything?">erase</button>`);
    const question = { type: "question", title: "Confirm", message: "Erase everything?", buttons: ["Yes", "No"], sheet: true };
    await page.click("#erase");
    assert.deepEqual(await service("PressDialog", "No"), question);
    await page.click("#erase");
    assert.deepEqual(await service("PressDialog", "Yes"), question);
    assert.deepEqual(await service("WaitHeard", "tml-erased", 1), [{ sender: "main", data: null }]);
    // Two questions went out and one emission: the "No" sent nothing.
    assert.deepEqual(requests.map((r) => `${r.object}.${r.method}`), ["5.3", "5.3", "3.0"]);
  });

  test("data-tml-window runs on the own window and on the target; after Reload one click sends one request", async () => {
    await setContent(`
      <button id="own" data-tml-window="Center">own</button>
      <button id="other" data-tml-window="Center" data-tml-target-window="other">other</button>`);
    await page.evaluate(() => { window.tolvy.TML.Reload(); window.tolvy.TML.Reload(); });
    const mainBefore = (await service("WindowCalls", "main", "center")).length;
    const otherBefore = (await service("WindowCalls", "other", "center")).length;
    await page.click("#own");
    await page.click("#other");
    await windowCalls("main", "center", mainBefore + 1);
    await windowCalls("other", "center", otherBefore + 1);
    assert.deepEqual(requests.map((r) => [r.method, r.windowName ?? ""]), [[1, ""], [1, "other"]]);
    assert.equal((await service("WindowCalls", "main", "center")).length, mainBefore + 1);
  });

  test("tml-openurl reaches the opener; a javascript: URL is refused by the back end and never opened", async () => {
    await setContent(`
      <a id="docs" tml-openurl="https://example.com/docs?page=2">docs</a>
      <a id="script" tml-openurl="javascript:alert(1)">script</a>`);
    const opened = (await service("OpenerInvocations")).length;
    const refused = page.waitForResponse((r) => new URL(r.url()).pathname === "/tolvy/runtime" &&
      r.request().postData().includes("javascript:"));
    await page.click("#script");
    assert.equal((await refused).status(), 422);
    await page.click("#docs");
    const invocations = await until(() => service("OpenerInvocations"), (v) => v.length > opened, "an opener invocation");
    assert.deepEqual(invocations.slice(opened), [["open", "https://example.com/docs?page=2"]]);
  });
});

describe("file drop", () => {
  before(async () => {
    await setContent(`
      <style> #zone { margin: 20px; width: 200px; height: 120px; } #elsewhere { height: 60px; } </style>
      <section id="zone" class="panel" data-file-drop-target data-kind="images"><span id="in">drop here</span></section>
      <p id="elsewhere">elsewhere</p>`);
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = true; });
  });

  after(async () => {
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = false; });
  });

  const active = () => page.evaluate(() => [...document.querySelectorAll(".file-drop-target-active")].map((e) => e.id));
  const pointIn = async (selector) => {
    const b = await box(selector);
    return [Math.round(b.x + 3), Math.round(b.y + 3)];
  };

  test("the native drag feedback sets and clears the target's class", async () => {
    const [x, y] = await pointIn("#in");
    assert.equal(await service("DragFeedback", "main", "enter", 0, 0), true);
    assert.equal(await service("DragFeedback", "main", "over", x, y), true);
    await until(active, (ids) => ids.length === 1 && ids[0] === "zone", "the target marked");
    assert.equal(await service("DragFeedback", "main", "leave", 0, 0), true);
    await until(active, (ids) => ids.length === 0, "the mark cleared");
  });

  test("files dropped inside a target's child reach a WindowFilesDropped listener with the target's details", async () => {
    const dropsBefore = (await service("WaitDrops", 0)).length;
    const [x, y] = await pointIn("#in");
    const [ox, oy] = await pointIn("#elsewhere");
    // The back end's scripts reach the page later than DropFiles returns: count them where they arrive.
    await page.evaluate(() => {
      const handle = window._tolvy.handlePlatformFileDrop;
      window.dropScripts = 0;
      window._tolvy.handlePlatformFileDrop = (...args) => {
        window.dropScripts++;
        return handle(...args);
      };
    });
    const ran = (n) => page.waitForFunction((k) => window.dropScripts >= k, n, { timeout: 10_000 });
    // Outside any target, then with file drop off: neither reaches the back end.
    await service("DropFiles", "main", ["/outside"], ox, oy);
    await ran(1);
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = false; });
    await service("DropFiles", "main", ["/disabled"], x, y);
    await ran(2);
    await page.evaluate(() => { window._tolvy.flags.enableFileDrop = true; });
    await service("DropFiles", "main", ["/a", "/b"], x, y);
    const drops = await service("WaitDrops", dropsBefore + 1);
    assert.deepEqual(drops.slice(dropsBefore), [{
      window: "main", files: ["/a", "/b"],
      target: {
        x, y, id: "zone", classList: ["panel"],
        attributes: { id: "zone", class: "panel", "data-file-drop-target": "", "data-kind": "images" },
      },
    }]);
    // The scripts run in order, so the two before the last had their turn: neither sent a report.
    assert.deepEqual(requests.filter((r) => r.object === 6 && r.method === 50).map((r) => r.args.filenames), [["/a", "/b"]]);
  });
});

describe("runtime objects", () => {
  test("Application Hide and Show reach the application", async () => {
    await page.evaluate(() => window.tolvy.Application.Hide());
    await until(() => service("AppHidden"), (hidden) => hidden === true, "hidden");
    await page.evaluate(() => window.tolvy.Application.Show());
    await until(() => service("AppHidden"), (hidden) => hidden === false, "shown");
  });

  test("clipboard round trip through the pasteboard", async () => {
    const text = "round trip: é € 😀";
    await page.evaluate((t) => window.tolvy.Clipboard.SetText(t), text);
    assert.equal(await service("Pasteboard"), text);
    assert.equal(await page.evaluate(() => window.tolvy.Clipboard.Text()), text);
  });

  test("Browser.OpenURL reaches the opener; javascript: is refused", async () => {
    const opened = (await service("OpenerInvocations")).length;
    await page.evaluate(() => window.tolvy.Browser.OpenURL("https://example.com/a?b=1"));
    assert.equal(await rejection(`() => window.tolvy.Browser.OpenURL("javascript:alert(1)")`),
      "Invalid browser call: invalid URL: scheme not allowed");
    assert.deepEqual((await service("OpenerInvocations")).slice(opened), [["open", "https://example.com/a?b=1"]]);
  });

  test("Dialogs.Info resolves with the button the host clicks; a multiple OpenFile with the chosen list", async () => {
    await page.evaluate(() => {
      window.infoAnswer = window.tolvy.Dialogs.Info({ Title: "Saved", Message: "All done" });
      window.openAnswer = window.tolvy.Dialogs.OpenFile({ AllowsMultipleSelection: true, Title: "Pick" });
    });
    assert.deepEqual(await service("PressDialog", "OK"),
      { type: "info", title: "Saved", message: "All done", buttons: ["OK"], sheet: true });
    assert.equal(await page.evaluate(() => window.infoAnswer), "OK");
    assert.equal(await service("ChooseFiles", ["/a.txt", "/b c.txt"]), true);
    assert.deepEqual(await page.evaluate(() => window.openAnswer), ["/a.txt", "/b c.txt"]);
  });

  test("screens come from the system's displays", async () => {
    const screens = await page.evaluate(async () => {
      const { Screens } = window.tolvy;
      const all = await Screens.GetAll();
      return { all, second: await Screens.GetByIndex(1), primary: await Screens.GetPrimary() };
    });
    assert.deepEqual(screens.all.map((s) => [s.ID, s.IsPrimary, s.Bounds.Width, s.Bounds.Height]),
      [["1", true, 1920, 1080], ["2", false, 1280, 1024]]);
    assert.deepEqual(screens.second, screens.all[1]);
    assert.equal(screens.primary.ID, "1");
  });

  test("System answers the environment in its key order, dark mode and capabilities", async () => {
    const system = await page.evaluate(async () => {
      const { System } = window.tolvy;
      const environment = await System.Environment();
      return { keys: Object.keys(environment), os: environment.OS, dark: await System.IsDarkMode(),
        capabilities: await System.Capabilities() };
    });
    assert.deepEqual(system, {
      keys: ["OS", "Arch", "Debug", "OSInfo", "PlatformInfo"], os: "darwin", dark: false,
      capabilities: { HasNativeDrag: false, GTKVersion: 0, WebKitVersion: "" },
    });
  });

  test("Events.Emit reaches a back-end listener with the window as sender", async () => {
    await service("Listen", "page-event");
    await page.evaluate(() => window.tolvy.Events.Emit("page-event", { a: [1, 2], s: "é" }));
    assert.deepEqual(await service("WaitHeard", "page-event", 1), [{ sender: "main", data: { a: [1, 2], s: "é" } }]);
  });

  test("mobile objects are refused on the desktop; flags come from the bootstrap", async () => {
    assert.equal(await rejection("() => window.tolvy.IOS.Haptics.Impact()"),
      "Invalid iOS call: iOS methods not available on this platform");
    assert.equal(await rejection(`() => window.tolvy.Android.Toast.Show("hi")`),
      "Invalid Android call: Android methods not available on this platform");
    assert.deepEqual(await page.evaluate(() => [window.tolvy.Flags.GetFlag("mode"), window.tolvy.Flags.GetFlag("level")]),
      ["browser-test", 3]);
  });
});

test("the page raised no uncaught error", () => {
  assert.deepEqual(pageErrors.map(String), []);
});
