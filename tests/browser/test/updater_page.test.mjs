// The built-in updater page in chromium: its bridge and the inline event script stand in for the window,
// events are delivered as the window delivers them, and what the page raises is read from the bridge.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { artifactsDir, launchBrowser } from "../support/harness.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const PAGE = readFileSync(join(repo, "tolvy/updater/page/updater.html"), "utf8");
const SHIM = readFileSync(join(repo, "tolvy/application/events/inline_event_shim.js"), "utf8");

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const RELEASE = { version: "2.0", notes: "## What's new\n- **Faster** start\n- Fixes", artifact: { filename: "a.zip", size: 1536 } };

async function openPage() {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  await page.addInitScript((shim) => {
    window.__invoked = [];
    window._tolvy = { invoke: (message) => window.__invoked.push(message) };
    (0, eval)(shim);
  }, SHIM);
  // The window's web view gets the page as an HTML text; here a routed address hands it over.
  await page.route("http://updater.invalid/", (route) =>
    route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: PAGE }));
  await page.goto("http://updater.invalid/");
  await page.waitForFunction(() => window.__invoked.includes("tolvy:event:emit:tolvy:updater:window:ready"));
  const send = (name, data = null) =>
    page.evaluate(([n, d]) => window._tolvy.dispatchTolvyEvent({ name: n, data: d }), [name, data]);
  const view = () =>
    page.evaluate(() => {
      const visible = (el) => getComputedStyle(el).display !== "none";
      const shown = [...document.querySelectorAll("[data-show]")].filter(visible).map((el) => el.id || el.className);
      const root = document.getElementById("root");
      return {
        state: root.getAttribute("data-state"),
        classes: [...root.classList].filter((c) => c.startsWith("u--")),
        icon: document.getElementById("state-icon").textContent,
        title: document.getElementById("title").textContent,
        subtitle: document.getElementById("subtitle").textContent,
        subtitleShown: visible(document.getElementById("subtitle")),
        shown,
      };
    });
  const emitted = () =>
    page.evaluate(() => window.__invoked.filter((m) => m.startsWith("tolvy:event:emit:")).map((m) => m.slice(17)));
  return { page, errors, send, view, emitted };
}

test("initial readiness: the runtime is told first, then the updater", async () => {
  const { page, errors } = await openPage();
  const invoked = await page.evaluate(() => window.__invoked);
  const ready = invoked.indexOf("tolvy:runtime:ready");
  assert.ok(ready >= 0 && ready < invoked.indexOf("tolvy:event:emit:tolvy:updater:window:ready"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("what the window held for the page reaches it when the inline event script says ready first", async () => {
  // The window's own order: the page loads with the inline event script and nothing to send with; the
  // bootstrap then brings invoke, the inline event script's next look finds it before the page's own and
  // says the runtime is ready, and the window hands over at once the error it held for the page.
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  await page.addInitScript((shim) => {
    window.__invoked = [];
    const external = {
      postMessage(message) {
        window.__invoked.push(message);
        if (message === "tolvy:runtime:ready" && !window.__handedOver) {
          window.__handedOver = true;
          window._tolvy.dispatchTolvyEvent({ name: "tolvy:updater:error",
            data: { stage: "download", message: "connection reset" } });
        }
      },
    };
    window.webkit = { messageHandlers: { external } };
    (0, eval)(shim);
  }, SHIM);
  await page.route("http://updater.invalid/", (route) =>
    route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: PAGE }));
  await page.goto("http://updater.invalid/");
  await page.evaluate(() => {
    window._tolvy.invoke = function (msg) { window.webkit.messageHandlers.external.postMessage(msg); };
  });
  await page.waitForFunction(() => window.__invoked.includes("tolvy:event:emit:tolvy:updater:window:ready"));
  assert.equal(await page.evaluate(() => document.getElementById("root").getAttribute("data-state")), "error");
  assert.equal(await page.textContent("#error-text"), "During download: connection reset");
  assert.deepEqual(errors, []);
  await page.close();
});

test("each state's title, icon and elements", async () => {
  const { page, send, view, errors } = await openPage();
  await send("tolvy:updater:meta", { currentVersion: "1.0" });
  const steps = [
    ["tolvy:updater:check-started", null, "checking", "↻", "Checking for Updates…", ["spinner-text"]],
    ["tolvy:updater:update-available", RELEASE, "available", "↓", "Update Available",
      ["notes", "btn-skip", "btn-remind", "btn-cancel", "btn-install"]],
    ["tolvy:updater:download-started", RELEASE, "downloading", "↓", "Downloading Update", ["u__progress-box", "btn-cancel"]],
    ["tolvy:updater:verifying", RELEASE, "verifying", "✓", "Verifying Update", ["spinner-text"]],
    ["tolvy:updater:installing", RELEASE, "installing", "↓", "Installing Update", ["spinner-text"]],
    ["tolvy:updater:update-ready", RELEASE, "ready", "✓", "Update Ready", ["notes", "btn-cancel", "btn-restart"]],
  ];
  for (const [event, data, state, icon, title, shown] of steps) {
    await send(event, data);
    const v = await view();
    assert.equal(v.state, state, event);
    assert.equal(v.icon, icon, event);
    assert.equal(v.title, title, event);
    assert.deepEqual(v.shown, shown, event);
  }
  const ready = await view();
  assert.deepEqual(ready.classes, ["u--ready"]);
  assert.equal(ready.subtitle, "1.0→v2.0· 1.5 KB");
  assert.equal(await page.textContent("#spinner-text"), "Unpacking and staging…");
  await send("tolvy:updater:no-update");
  const upToDate = await view();
  assert.equal(upToDate.state, "up-to-date", "equal ranks replace each other");
  assert.equal(upToDate.title, "You're Up to Date");
  assert.equal(upToDate.subtitle, "v1.0");
  assert.deepEqual(upToDate.classes, ["u--up-to-date"]);
  assert.deepEqual(upToDate.shown, ["btn-cancel"]);
  await send("tolvy:updater:error", { stage: "download", message: "connection reset" });
  const failed = await view();
  assert.equal(failed.state, "error");
  assert.equal(failed.icon, "!");
  assert.equal(failed.title, "Update Failed");
  assert.deepEqual(failed.classes, ["u--error"]);
  assert.deepEqual(failed.shown, ["error-text", "btn-cancel", "btn-retry"]);
  assert.equal(await page.textContent("#error-text"), "During download: connection reset");
  assert.deepEqual(errors, []);
  await page.close();
});

test("no update before any meta: no subtitle; an error without a message has the fallback text", async () => {
  const { page, send, view } = await openPage();
  await send("tolvy:updater:no-update");
  const v = await view();
  assert.equal(v.title, "You're Up to Date");
  assert.equal(v.subtitle, "");
  assert.equal(v.subtitleShown, false);
  await send("tolvy:updater:error", {});
  assert.equal(await page.textContent("#error-text"), "An unexpected error occurred.");
  await page.close();
});

test("late events never take the display back; the error holds until Try Again", async () => {
  const { page, send, view, emitted } = await openPage();
  await send("tolvy:updater:installing", RELEASE);
  await send("tolvy:updater:verifying", RELEASE);
  assert.equal((await view()).state, "installing");
  await send("tolvy:updater:update-ready", RELEASE);
  await send("tolvy:updater:download-complete");
  assert.equal((await view()).state, "ready");
  await send("tolvy:updater:download-progress", { written: 10, total: 100, rate: 0 });
  assert.equal(await page.textContent("#progress-state"), "Downloading…", "progress after downloading is ignored");

  await send("tolvy:updater:error", { message: "disk full" });
  await send("tolvy:updater:update-ready", RELEASE);
  await send("tolvy:updater:check-started");
  assert.equal((await view()).state, "error");
  assert.equal(await page.textContent("#error-text"), "disk full");
  await page.click("#btn-retry");
  assert.deepEqual(await emitted(), ["tolvy:updater:window:ready", "tolvy:updater:user:install"]);
  await send("tolvy:updater:download-started", RELEASE);
  const v = await view();
  assert.equal(v.state, "downloading");
  assert.deepEqual(v.shown, ["u__progress-box", "btn-cancel"]);
  await page.close();
});

test("progress texts and sizes", async () => {
  const { page, send } = await openPage();
  await send("tolvy:updater:download-started", RELEASE);
  assert.equal(await page.textContent("#progress-state"), "Starting download…");
  assert.equal(await page.evaluate(() => document.getElementById("bar").hasAttribute("value")), false);
  await send("tolvy:updater:download-progress", { written: 512, total: 1024, rate: 1536 });
  assert.equal(await page.textContent("#progress-state"), "50% · 512 B of 1.0 KB");
  assert.equal(await page.textContent("#progress-rate"), "1.5 KB/s");
  assert.deepEqual(await page.evaluate(() => [document.getElementById("bar").max, document.getElementById("bar").value]),
    [1024, 512]);
  // Under one byte a second reads as none, never as a scaled number without a unit.
  await send("tolvy:updater:download-progress", { written: 512, total: 1024, rate: 0.5 });
  assert.equal(await page.textContent("#progress-rate"), "0 B/s");
  await send("tolvy:updater:download-progress", { written: 3 * 1024 * 1024 + 1, total: 0, rate: 0 });
  assert.equal(await page.textContent("#progress-state"), "Downloaded 3.0 MB");
  assert.equal(await page.textContent("#progress-rate"), "");
  assert.equal(await page.evaluate(() => document.getElementById("bar").hasAttribute("value")), false);
  await page.close();
});

test("notes and versions are shown as text, never as markup", async () => {
  const { page, send, view, errors } = await openPage();
  await page.evaluate(() => { window.__pwned = 0; });
  const notes = [
    "<script>window.__pwned = 1</script>",
    "<img src=x onerror=\"window.__pwned = 2\">",
    "[click](javascript:window.__pwned=3) and [site](https://example.com/a?b=1&c=2)",
    "",
    "| a | b |",
    "|---|:-:|",
    "| `x` | *y* |",
    "",
    "1. one",
    "2. two",
    "```",
    "<b>code</b>",
    "```",
  ].join("\r\n");
  await send("tolvy:updater:meta", { currentVersion: "<i>1</i>" });
  await send("tolvy:updater:update-available",
    { version: "<img src=x onerror=\"window.__pwned=4\">", notes, artifact: { size: 512 } });
  const v = await view();
  assert.equal(v.subtitle, "<i>1</i>→v<img src=x onerror=\"window.__pwned=4\">· 512 B");
  const shape = await page.evaluate(() => {
    const notesEl = document.getElementById("notes");
    return {
      tags: [...notesEl.querySelectorAll("*")].map((el) => el.tagName.toLowerCase()),
      links: [...notesEl.querySelectorAll("a")].map((a) => [a.getAttribute("href"), a.getAttribute("rel"), a.target]),
      text: notesEl.textContent,
      subtitleElements: document.querySelectorAll("#subtitle img, #subtitle i").length,
      pwned: window.__pwned,
    };
  });
  assert.equal(shape.pwned, 0);
  assert.equal(shape.subtitleElements, 0);
  for (const tag of ["script", "img", "b"]) assert.ok(!shape.tags.includes(tag), tag);
  assert.deepEqual(shape.links, [["https://example.com/a?b=1&c=2", "noopener noreferrer", "_blank"]]);
  assert.ok(shape.text.includes("<script>window.__pwned = 1</script>"));
  assert.ok(shape.text.includes("[click](javascript:window.__pwned=3)"));
  assert.ok(shape.text.includes("<b>code</b>"));
  for (const tag of ["table", "th", "td", "code", "em", "ol", "li", "pre"]) assert.ok(shape.tags.includes(tag), tag);
  assert.deepEqual(errors, []);
  await page.close();
});

test("each button reaches the back end by its event", async () => {
  const { page, send, emitted } = await openPage();
  await send("tolvy:updater:update-available", RELEASE);
  for (const id of ["#btn-install", "#btn-skip", "#btn-remind", "#btn-cancel"]) await page.click(id);
  await send("tolvy:updater:update-ready", RELEASE);
  await page.click("#btn-restart");
  assert.deepEqual(await emitted(), [
    "tolvy:updater:window:ready", "tolvy:updater:user:install", "tolvy:updater:user:skip",
    "tolvy:updater:user:remind", "tolvy:updater:user:cancel", "tolvy:updater:user:restart",
  ]);
  await page.close();
});

test("a screenshot of an available update with notes", async () => {
  const { page, send } = await openPage();
  await page.setViewportSize({ width: 520, height: 540 });
  await send("tolvy:updater:meta", { currentVersion: "1.4.2" });
  await send("tolvy:updater:update-available", {
    version: "1.5.0",
    notes: "## Highlights\n- **Faster** start-up\n- New `sync` command\n\nSee [the blog](https://example.com/blog).",
    artifact: { filename: "Demo.zip", size: 48_500_000 },
  });
  mkdirSync(artifactsDir(), { recursive: true });
  await page.screenshot({ path: join(artifactsDir(), "updater_available.png") });
  await page.close();
});
