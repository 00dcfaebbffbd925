// The example application's own page in chromium against the back end: it loads the runtime from
// "/tolvy/runtime.js", its Greet button greets and its Broadcast button reaches the example's listener.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, launchBrowser, startHost } from "../support/harness.mjs";

let host;
let browser;

before(async () => {
  host = await startHost(["--example"]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test("the example's page loads the runtime and greets", async () => {
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(err));
  const runtimeLoaded = page.waitForResponse((r) => new URL(r.url()).pathname === "/tolvy/runtime.js");
  await page.goto(host.url);
  const runtime = await runtimeLoaded;
  assert.equal(runtime.status(), 200);
  assert.match(runtime.headers()["content-type"], /javascript/);
  await page.waitForFunction(() => typeof window.tolvy?.Call?.ByName === "function", null, { timeout: 15_000 });

  await page.fill("#name", "Ada");
  await page.click("#greet");
  await page.waitForFunction(() => document.getElementById("result").className === "success", null,
    { timeout: 10_000 });
  assert.equal(await page.textContent("#result"), "Hello, Ada!");

  mkdirSync(artifactsDir(), { recursive: true });
  await page.screenshot({ path: join(artifactsDir(), "example_page.png"), fullPage: true });
  assert.deepEqual(pageErrors.map(String), []);
});

test("the Broadcast button reaches the example's listener, whose line names the window", async () => {
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(err));
  await page.goto(host.url);
  await page.waitForFunction(() => typeof window.tolvy?.Call?.ByName === "function", null, { timeout: 15_000 });
  await page.click("#broadcast");
  const line = await host.waitForLine(/Received broadcast from /);
  assert.match(line, /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d Received broadcast from main: map\[message:Hello from browser! time:\d{4}-\d\d-\d\dT[^ \]]+Z\]$/);
  assert.deepEqual(pageErrors.map(String), []);
});
