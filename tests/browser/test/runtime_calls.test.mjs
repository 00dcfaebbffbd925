// The page runtime in chromium against the C++ back end: calls by name and ID, errors, chunked bodies,
// cancellation and back-end events, each through the window's web view as the host relays it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openRuntimePage, startHost } from "../support/harness.mjs";

let host;
let browser;
let page;
let pageErrors;
/** The page's requests to the runtime endpoint, in order: {headers, body}. */
const runtimeRequests = [];

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, pageErrors } = await openRuntimePage(browser.context, host.url));
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === "/tolvy/runtime") {
      runtimeRequests.push({ headers: request.headers(), body: request.postDataBuffer() });
    }
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test("calls by name and by ID resolve with the greeting", async () => {
  const replies = await page.evaluate(async () => [
    await window.tolvy.Call.ByName("main.GreetService.Greet", "World"),
    await window.tolvy.Call.ByID(1411160069, "Bob"),
  ]);
  assert.deepEqual(replies, ["Hello, World!", "Hello, Bob!"]);
});

test("a call with two arguments rejects with a TypeError", async () => {
  const failure = await page.evaluate(async () => {
    try {
      await window.tolvy.Call.ByName("main.GreetService.Greet", "World", "again");
      return null;
    } catch (err) {
      return { name: err.name, message: err.message, isTypeError: err instanceof TypeError };
    }
  });
  assert.deepEqual(failure, {
    name: "TypeError",
    message: "main.GreetService.Greet expects 1 arguments, got 2",
    isTypeError: true,
  });
});

test("a 2 MB argument travels in pieces and comes back whole", async () => {
  const first = runtimeRequests.length;
  const result = await page.evaluate(async () => {
    // Characters of one to four UTF-8 bytes, so piece boundaries fall inside characters too.
    const text = "aé€😀".repeat(200_000);
    const echoed = await window.tolvy.Call.ByName("main.BrowserTestService.Echo", text);
    return { sent: new TextEncoder().encode(text).length, same: echoed === text, length: echoed.length };
  });
  assert.ok(result.sent >= 2_000_000, `sent ${result.sent} bytes`);
  assert.equal(result.same, true, `echo of ${result.length} characters differs`);

  const pieces = runtimeRequests.slice(first).filter((r) => r.headers["x-tolvy-chunk-id"]);
  const expected = Math.ceil(pieces.reduce((sum, r) => sum + r.body.length, 0) / 524_288);
  assert.ok(expected >= 4, `only ${expected} pieces`);
  assert.equal(pieces.length, expected);
  assert.equal(new Set(pieces.map((r) => r.headers["x-tolvy-chunk-id"])).size, 1);
  assert.deepEqual(pieces.map((r) => Number(r.headers["x-tolvy-chunk-index"])), [...Array(expected).keys()]);
  for (const r of pieces) assert.equal(r.headers["x-tolvy-chunk-total"], String(expected));
  assert.deepEqual(pieces.slice(0, -1).map((r) => r.body.length), Array(expected - 1).fill(524_288));
});

test("a chunked call with a piece withheld by the page rejects and its method never runs", async () => {
  const outcome = await page.evaluate(async () => {
    const { Call } = window.tolvy;
    const send = window.fetch;
    // The page loses piece 1 on its way: the runtime gets an acknowledgement that never reached the back end.
    window.fetch = (url, init) => (init?.headers?.["x-tolvy-chunk-index"] === "1"
      ? Promise.resolve(new Response(null, { status: 200 }))
      : send(url, init));
    let failure = null;
    try {
      await Call.ByName("main.BrowserTestService.Record", "withheld", "x".repeat(2_000_000));
    } catch (err) {
      failure = err.message;
    } finally {
      window.fetch = send;
    }
    const runs = await Call.ByName("main.BrowserTestService.Runs", "withheld");
    // The same call sent whole runs once.
    const whole = await Call.ByName("main.BrowserTestService.Record", "withheld", "x".repeat(2_000_000));
    return { failure, runs, whole };
  });
  assert.deepEqual(outcome, { failure: "chunked call did not run: 1 of 4 pieces missing", runs: 0, whole: 1 });
});

test("cancelling a slow call rejects it and the method sees its context cancelled", async () => {
  const first = runtimeRequests.length;
  const result = await page.evaluate(async () => {
    const { Call } = window.tolvy;
    const slow = Call.ByName("main.BrowserTestService.Slow", "slow-1");
    // Cancel only once the method runs, so the cancellation has a call to reach.
    const started = await Call.ByName("main.BrowserTestService.WaitStarted", "slow-1");
    const settled = slow.then(() => null, (err) => ({ name: err.name, message: err.message, cause: err.cause }));
    await slow.cancel("test cancels");
    const rejection = await settled;
    const outcome = await Call.ByName("main.BrowserTestService.WaitOutcome", "slow-1");
    return { started, rejection, outcome };
  });
  assert.deepEqual(result, {
    started: true,
    rejection: { name: "CancelError", message: "Promise cancelled.", cause: "test cancels" },
    outcome: "cancelled",
  });
  const cancels = runtimeRequests.slice(first).map((r) => JSON.parse(r.body.toString())).filter((b) => b.object === 10);
  assert.equal(cancels.length, 1);
});

test("calls cancelled in the tick that made them are never sent, never run and reject with CancelError", async () => {
  const first = runtimeRequests.length;
  const result = await page.evaluate(async () => {
    const { Call } = window.tolvy;
    const settled = [];
    for (let i = 0; i < 50; i++) {
      const call = Call.ByName("main.BrowserTestService.Record", "same-tick", "");
      void call.cancel();
      settled.push(call.then(() => "resolved", (err) => err.name));
    }
    const names = await Promise.all(settled);
    const runs = await Call.ByName("main.BrowserTestService.Runs", "same-tick");
    return { names, runs };
  });
  assert.deepEqual(result, { names: Array(50).fill("CancelError"), runs: 0 });
  // Only the count went out: no call and no cancel.
  const sent = runtimeRequests.slice(first).map((r) => JSON.parse(r.body.toString()));
  assert.deepEqual(sent.map((b) => [b.object, b.args.methodName]), [[0, "main.BrowserTestService.Runs"]]);
});

test("a cancel that reaches the back end before its call keeps the method from running", async () => {
  const result = await page.evaluate(async () => {
    // The two requests as the runtime sends them, the cancel first, as when it overtakes the call.
    const post = (body) => fetch("/tolvy/runtime", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
    });
    const cancel = await post({ object: 10, method: 0, args: { "call-id": "overtaken-1" } });
    const call = await post({
      object: 0, method: 0,
      args: { "call-id": "overtaken-1", methodName: "main.BrowserTestService.Record", args: ["overtaken", ""] },
    });
    const runs = await window.tolvy.Call.ByName("main.BrowserTestService.Runs", "overtaken");
    return { cancel: [cancel.status, await cancel.text()], call: [call.status, await call.text()], runs };
  });
  assert.deepEqual(result, {
    cancel: [200, "{}"],
    call: [422, "Binding call failed: call overtaken-1 was cancelled before it started: context canceled"],
    runs: 0,
  });
});

test("an event the back end emits reaches Events.On in the page", async () => {
  const result = await page.evaluate(async () => {
    const { Call, Events } = window.tolvy;
    let remove;
    const received = new Promise((resolve, reject) => {
      const deadline = setTimeout(() => reject(new Error("no event within 10 s")), 10_000);
      remove = Events.On("browser-test:ping", (event) => {
        clearTimeout(deadline);
        resolve({ name: event.name, data: event.data });
      });
    });
    const data = { n: 1, text: "</script><b>&</b> \u2028 ok" };
    const cancelled = await Call.ByName("main.BrowserTestService.Emit", "browser-test:ping", data);
    const event = await received;
    remove();
    return { cancelled, event, data };
  });
  assert.equal(result.cancelled, false);
  assert.deepEqual(result.event, { name: "browser-test:ping", data: result.data });
});

test("events emitted from one back-end thread reach the page in the order they were emitted", async () => {
  const received = await page.evaluate(async () => {
    const { Call, Events } = window.tolvy;
    const count = 2000;
    const data = [];
    let remove;
    const all = new Promise((resolve, reject) => {
      const deadline = setTimeout(() => reject(new Error(`${data.length} of ${count} events within 60 s`)), 60_000);
      remove = Events.On("browser-test:series", (event) => {
        data.push(event.data);
        if (data.length === count) {
          clearTimeout(deadline);
          resolve();
        }
      });
    });
    await Call.ByName("main.BrowserTestService.EmitSeries", "browser-test:series", count);
    await all;
    remove();
    return data;
  });
  assert.deepEqual(received, [...Array(2000).keys()]);
});

test("the page raised no uncaught error", () => {
  assert.deepEqual(pageErrors.map(String), []);
});
