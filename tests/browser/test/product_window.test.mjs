// The product's own macOS window on the headless toolkit, its page played by chromium: once chromium has
// loaded the page the window's web view has finished a navigation, and the window itself runs the bootstrap,
// its JS option and its CSS option in the page, each time the page loads.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openRuntimePage, startHost } from "../support/harness.mjs";

// Runs after the bootstrap and before the CSS: it keeps what it found then.
const WINDOW_JS = `(window.optionRuns = window.optionRuns || []).push({
  flags: { ...window._tolvy.flags },
  color: getComputedStyle(document.getElementById("state")).color,
});`;
// A quote, a backslash and a closing style tag inside a CSS string, and markup that would run script if the
// CSS were spliced into the page as markup or into the script as it is.
const QUOTED = String.raw`"it's a \"quote\", a \\ and </style><script>window.injected = 'string'</script>"`;
const WINDOW_CSS = `#state { color: rgb(1, 2, 3); }
#state::after { content: ${QUOTED}; }
</style><img src="x:" onerror="window.injected = 'markup'"><script>window.injected = 'tag'</script>
';window.injected = 'script';'
`;
const FLAGS = { mode: "browser-test", level: 3, enableFileDrop: false };

let host;
let browser;
let page;
let pageErrors;

before(async () => {
  host = await startHost(["--product-window", "--window-js", WINDOW_JS, "--window-css", WINDOW_CSS]);
  browser = await launchBrowser();
  ({ page, pageErrors } = await openRuntimePage(browser.context, host.url));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

/** Waits until the window has run its page options in the page loaded now; returns what the page shows. */
async function pageAfterNavigation() {
  await page.waitForFunction(() => [...document.querySelectorAll("style")].some((s) => s.textContent.includes("#state")),
    null, { timeout: 10_000 });
  return page.evaluate(() => {
    const state = document.getElementById("state");
    return {
      flags: window._tolvy.flags,
      optionRuns: window.optionRuns,
      styles: [...document.querySelectorAll("style")].map((s) => ({ parent: s.parentNode.nodeName, text: s.textContent })),
      color: getComputedStyle(state).color,
      after: getComputedStyle(state, "::after").content,
      injected: window.injected ?? null,
      scripts: [...document.querySelectorAll("script")].filter((s) => s.textContent.includes("injected")).length,
      images: document.images.length,
    };
  });
}

test("after each load the bootstrap, then the JS option, then the CSS option intact", async () => {
  for (const round of ["first load", "reload"]) {
    if (round === "reload") await page.reload();
    const seen = await pageAfterNavigation();
    assert.deepEqual(seen.flags, FLAGS, round);
    // The JS option ran once, after the bootstrap's flags and before the CSS.
    assert.deepEqual(seen.optionRuns, [{ flags: FLAGS, color: "rgb(0, 0, 0)" }], round);
    assert.deepEqual(seen.styles, [{ parent: "HEAD", text: WINDOW_CSS }], round);
    assert.equal(seen.color, "rgb(1, 2, 3)", round);
    assert.equal(seen.after, QUOTED, round);
    assert.deepEqual({ injected: seen.injected, scripts: seen.scripts, images: seen.images },
      { injected: null, scripts: 0, images: 0 }, round);
  }
});

test("the page calls the back end through the product window", async () => {
  const replies = await page.evaluate(async () => ({
    greeting: await window.tolvy.Call.ByName("main.GreetService.Greet", "World"),
    name: await window.tolvy.Window.Name(),
    // The native window's frame takes the size and gives it back.
    size: await window.tolvy.Window.SetSize(640, 480).then(() => window.tolvy.Window.Size()),
  }));
  assert.deepEqual(replies, { greeting: "Hello, World!", name: "main", size: { width: 640, height: 480 } });
});

test("the page raised no uncaught error", () => {
  assert.deepEqual(pageErrors.map(String), []);
});
