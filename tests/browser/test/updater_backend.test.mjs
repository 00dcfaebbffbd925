// The built-in updater page in chromium against the application's updater: the host runs in its updater
// mode (a scripted provider offering 2.0 to 1.0), the updater opens its window through the application and
// the window's page is served as the HTML text the web view got. Each button reaches the back end, and so do
// a failed and a stalled download; the helper that Restart & Apply starts is printed by the host, never run.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openRuntimePage, startHost } from "../support/harness.mjs";

const WINDOW_LINE = /^browser_host window (\d+) served on (http:\/\/127\.0\.0\.1:\d+\/)$/;

let host;
let browser;
let control;
let staging;
let windowsOpened = 0;
const pageErrors = [];

before(async () => {
  // The staged downloads go here, and go with it.
  staging = mkdtempSync(join(tmpdir(), "tolvy-browser-updater-"));
  host = await startHost(["--updater"], 30_000, { TMPDIR: staging });
  browser = await launchBrowser();
  ({ page: control } = await openRuntimePage(browser.context, host.url));
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (staging) rmSync(staging, { recursive: true, force: true });
});

/** Calls the host's updater service from the control page. */
function updater(method, ...args) {
  return control.evaluate(([m, a]) => window.tolvy.Call.ByName(`main.UpdaterTestService.${m}`, ...a), [method, args]);
}

async function until(read, done, what, deadlineMs = 10_000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`${what}: last read ${JSON.stringify(value)}`);
  }
}

// How long the page may take to show what the back end did. Generous: the browser tests run side by side,
// each with a browser of its own, and under that load a state has taken longer than 15 s to show.
const PAGE_TIMEOUT_MS = 30_000;

function waitForState(page, state) {
  return page.waitForFunction((s) => document.getElementById("root")?.getAttribute("data-state") === s, state,
    { timeout: PAGE_TIMEOUT_MS });
}

/** The page's title and the buttons it shows. */
function view(page) {
  return page.evaluate(() => ({
    title: document.getElementById("title").textContent,
    buttons: [...document.querySelectorAll("button")].filter((b) => getComputedStyle(b).display !== "none").map((b) => b.id),
  }));
}

/** Opens in chromium the window the updater opened last. */
async function openUpdaterWindow() {
  const [, id, url] = WINDOW_LINE.exec(await host.waitForLine(WINDOW_LINE, 30_000, windowsOpened++));
  const page = await browser.context.newPage();
  page.on("pageerror", (err) => pageErrors.push(err));
  await page.goto(url);
  return { page, id: Number(id) };
}

/**
 * The application's CheckAndInstall opens the updater's window and takes the update to "ready"; the page,
 * opened in chromium, catches up on what it missed. Then the application's own Check offers the release
 * again and a reload of the page (a fresh page) gets that state replayed.
 */
async function openWindowWithOffer() {
  assert.equal(await updater("CheckAndInstall"), "");
  const { page, id } = await openUpdaterWindow();
  await waitForState(page, "ready");
  assert.equal(await updater("Check"), "available");
  await page.reload();
  await waitForState(page, "available");
  assert.deepEqual(await view(page),
    { title: "Update Available", buttons: ["btn-skip", "btn-remind", "btn-cancel", "btn-install"] });
  return { page, id };
}

function closed(id) {
  return until(() => updater("WindowClosed", id), (c) => c === true, `window ${id} closed`);
}

test("Remind and Close close the window and leave the release on offer", async () => {
  for (const button of ["#btn-remind", "#btn-cancel"]) {
    const { page, id } = await openWindowWithOffer();
    await page.click(button);
    await closed(id);
    assert.equal(await updater("SkippedVersion"), "", button);
    await page.close();
  }
});

/** A back-end listener for name, through the host's test service; returns a reader of what it heard. */
async function listen(name) {
  await control.evaluate((n) => window.tolvy.Call.ByName("main.BrowserTestService.Listen", n), name);
  return (count) => control.evaluate(([n, c]) => window.tolvy.Call.ByName("main.BrowserTestService.WaitHeard", n, c), [name, count]);
}

test("Skip sets the skipped version and closes the window; the next Check offers nothing", async () => {
  const heard = await listen("tolvy:updater:user:skip");
  const { page, id } = await openWindowWithOffer();
  await page.click("#btn-skip");
  // The page's action reached the back end as an event from the updater's window, without data.
  assert.deepEqual(await heard(1), [{ sender: `window-${id}`, data: null }]);
  await until(() => updater("SkippedVersion"), (v) => v === "2.0", "the skipped version");
  await closed(id);
  assert.equal(await updater("Check"), "up-to-date");
  await updater("SkipVersion", "");
  await page.close();
});

test("a failed download shows its stage and message; Try Again reaches the back end and installs", async () => {
  await updater("FailNextDownload", "connection reset by peer");
  assert.match(await updater("CheckAndInstall"), /connection reset by peer/);
  const { page, id } = await openUpdaterWindow();
  await waitForState(page, "error");
  assert.match(await page.textContent("#error-text"), /^During download: .*connection reset by peer$/);
  assert.deepEqual(await view(page), { title: "Update Failed", buttons: ["btn-cancel", "btn-retry"] });
  const downloads = await updater("Downloads");
  await page.click("#btn-retry");
  await waitForState(page, "ready");
  assert.equal(await updater("Downloads"), downloads + 1);
  await page.click("#btn-cancel");
  await closed(id);
  await page.close();
});

test("a stalled download's progress reaches the page; it finishes once the transfer goes on", async () => {
  await updater("HoldDownloads");
  const installed = control.evaluate(() => window.tolvy.Call.ByName("main.UpdaterTestService.CheckAndInstall"));
  const { page, id } = await openUpdaterWindow();
  try {
    await waitForState(page, "downloading");
    // Half of the artifact's 26 bytes.
    await page.waitForFunction(() => document.getElementById("progress-state").textContent === "50% · 13 B of 26 B",
      null, { timeout: PAGE_TIMEOUT_MS });
    assert.equal(await page.textContent("#title"), "Downloading Update");
  } finally {
    await updater("ReleaseDownloads");
  }
  assert.equal(await installed, "");
  await waitForState(page, "ready");
  await page.click("#btn-cancel");
  await closed(id);
  await page.close();
});

test("Install starts the download; Restart & Apply records the helper command and quits", async () => {
  const { page, id } = await openWindowWithOffer();
  const downloads = await updater("Downloads");
  await page.click("#btn-install");
  await waitForState(page, "ready");
  assert.equal(await updater("Downloads"), downloads + 1);
  assert.equal(await updater("State"), "ready");
  assert.deepEqual(await view(page), { title: "Update Ready", buttons: ["btn-cancel", "btn-restart"] });
  assert.equal(await updater("WindowClosed", id), false);

  await page.click("#btn-restart");
  const helper = await host.waitForLine(/^browser_host helper command /);
  const pid = "\\d+";
  assert.match(helper, new RegExp(
    `^browser_host helper command ${staging}/Applications/Browser Host\\.app/Contents/MacOS/Browser Host ` +
    `TOLVY_UPDATER_HELPER=1 TOLVY_UPDATER_HELPER_TARGET=${staging}/Applications/Browser Host\\.app ` +
    `TOLVY_UPDATER_HELPER_NEW=${staging}/Applications/tolvy-update-[^/ ]+/update\\.bin ` +
    `TOLVY_UPDATER_HELPER_PID=(${pid}) TOLVY_UPDATER_HELPER_LOG=${staging}/tolvy-update-\\1\\.log$`));
  const ended = await Promise.race([host.exited,
    new Promise((resolve) => setTimeout(() => resolve("still running"), 15_000).unref())]);
  assert.deepEqual(ended, { code: 0, signal: null });
});

test("the updater's pages raised no uncaught error", () => {
  assert.deepEqual(pageErrors.map(String), []);
});
