// Starts the browser test host and Debian's chromium, for the browser tests and the browser benchmark.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
];

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");

/** The host executable: $TOLVY_BROWSER_HOST (set by ctest), else the default preset's build. */
export function hostPath() {
  return process.env.TOLVY_BROWSER_HOST ?? join(repo, "build/default/tests/browser/host/browser_host");
}

/** Where tests leave screenshots: $TOLVY_BROWSER_ARTIFACTS (set by ctest), else tests/browser/artifacts. */
export function artifactsDir() {
  return process.env.TOLVY_BROWSER_ARTIFACTS ?? join(repo, "tests/browser/artifacts");
}

/**
 * Starts the host and resolves once it listens on 127.0.0.1.
 * @param {string[]} args  [] for the test page and services, ["--example"] for the example application,
 *   ["--updater"] for the test page with the application's updater, ["--product-window", ...] for the test
 *   page and services on the product's own window; with $TOLVY_BROWSER_PRODUCT_WINDOW set, [] means that too
 * @param {Record<string, string>} env  added to the host's environment
 * @returns {Promise<{url: string, stop: () => Promise<void>, waitForLine: (re: RegExp, deadlineMs?: number, nth?: number) => Promise<string>,
 *   exited: Promise<{code: number | null, signal: string | null}>}>}
 */
export function startHost(args = [], deadlineMs = 30_000, env = {}) {
  if (args.length === 0 && process.env.TOLVY_BROWSER_PRODUCT_WINDOW) args = ["--product-window"];
  // Standard error passes through to the test's own and is also read, for waitForLine.
  const child = spawn(hostPath(), args, { stdio: ["pipe", "pipe", "pipe"], env: { ...process.env, ...env } });
  const exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  child.stderr.pipe(process.stderr);
  return new Promise((resolveHost, reject) => {
    const deadline = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`browser_host did not listen within ${deadlineMs} ms`));
    }, deadlineMs);
    child.once("error", (err) => {
      clearTimeout(deadline);
      reject(err);
    });
    child.once("exit", (code, signal) => {
      clearTimeout(deadline);
      reject(new Error(`browser_host ended before it listened (${code ?? signal})`));
    });
    const lines = [];
    const waiting = new Set();
    /**
     * Resolves with the line the host wrote (either stream) that is the nth (from 0) to match re, written
     * before or later.
     */
    const waitForLine = (re, deadlineMs = 10_000, nth = 0) => new Promise((found, fail) => {
      const seen = lines.filter((l) => re.test(l));
      if (seen.length > nth) return found(seen[nth]);
      const waiter = { re, found, left: nth - seen.length, timer: setTimeout(() => {
        waiting.delete(waiter);
        fail(new Error(`no line ${nth} of the host matched ${re} within ${deadlineMs} ms`));
      }, deadlineMs) };
      waiting.add(waiter);
    });
    const heard = (line) => {
      lines.push(line);
      for (const waiter of waiting) {
        if (!waiter.re.test(line) || waiter.left-- > 0) continue;
        clearTimeout(waiter.timer);
        waiting.delete(waiter);
        waiter.found(line);
      }
    };
    createInterface({ input: child.stderr }).on("line", heard);
    createInterface({ input: child.stdout }).on("line", (line) => {
      heard(line);
      const listening = /listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (!listening) return;
      clearTimeout(deadline);
      resolveHost({ url: listening[1], stop: () => stopHost(child), waitForLine, exited });
    });
  });
}

/** Closing its standard input ends the host; one that lingers past the deadline is killed. */
function stopHost(child, deadlineMs = 10_000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const deadline = setTimeout(() => child.kill("SIGKILL"), deadlineMs);
    child.once("exit", () => {
      clearTimeout(deadline);
      done();
    });
    child.stdin.end();
  });
}

/**
 * Launches chromium headless with a fresh profile.
 * @returns {Promise<{context: import("playwright-core").BrowserContext, close: () => Promise<void>}>}
 */
export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  const profile = mkdtempSync(join(tmpdir(), "tolvy-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens url in a new page and waits until the page runtime has set up window.tolvy. Uncaught page errors
 * are collected in the returned list.
 * @param {import("playwright-core").BrowserContext} context
 * @param {string} url
 */
export async function openRuntimePage(context, url, deadlineMs = 15_000) {
  const page = await context.newPage();
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(err));
  await page.goto(url);
  await page.waitForFunction(() => typeof window.tolvy?.Call?.ByName === "function", null, { timeout: deadlineMs });
  return { page, pageErrors };
}
