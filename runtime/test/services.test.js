import assert from "node:assert/strict";
import { afterEach, describe, test } from "node:test";

import { clientId } from "../src/caller.js";
import { findMessageChannel, installMessageChannel, invoke } from "../src/channel.js";
import { GetFlag } from "../src/flags.js";
import { newHostBridgeTransport } from "../src/host_bridge.js";
import { loadOptionalScript } from "../src/optional_script.js";
import * as System from "../src/system.js";
import { installFetch, installWindow } from "./fake_fetch.js";

afterEach(() => {
  delete globalThis.window;
  delete globalThis.document;
});

describe("Flags", () => {
  test("GetFlag reads the flags published at the time of the call", () => {
    const win = installWindow();
    win._tolvy = { flags: { frameless: false } };
    assert.equal(GetFlag("frameless"), false);
    assert.equal(GetFlag("missing"), undefined);
    win._tolvy.flags = { frameless: true, "system.resizeHandleWidth": 8 };
    assert.equal(GetFlag("frameless"), true);
    assert.equal(GetFlag("system.resizeHandleWidth"), 8);
  });

  test("GetFlag explains a failure to read and keeps it as the cause", () => {
    installWindow();
    assert.throws(() => GetFlag("frameless"), (err) => {
      assert.ok(err instanceof Error);
      assert.match(err.message, /^Unable to retrieve flag 'frameless': TypeError: /);
      assert.ok(err.cause instanceof TypeError);
      return true;
    });
  });
});

describe("System", () => {
  test("the platform queries read the environment at the time of the call", () => {
    const win = installWindow();
    const queries = ["IsWindows", "IsLinux", "IsMac", "IsIOS", "IsAndroid", "IsMobile", "IsDesktop", "IsAMD64",
      "IsARM", "IsARM64", "IsDebug"];
    const answers = () => queries.filter((q) => /** @type {any} */ (System)[q]());
    const cases = [
      { environment: undefined, want: [] },
      { environment: { OS: "darwin", Arch: "arm64", Debug: true }, want: ["IsMac", "IsDesktop", "IsARM64", "IsDebug"] },
      { environment: { OS: "windows", Arch: "amd64", Debug: false }, want: ["IsWindows", "IsDesktop", "IsAMD64"] },
      { environment: { OS: "linux", Arch: "arm", Debug: "true" }, want: ["IsLinux", "IsDesktop", "IsARM"] },
      { environment: { OS: "ios", Arch: "arm64" }, want: ["IsIOS", "IsMobile", "IsARM64"] },
      { environment: { OS: "android", Arch: "amd64" }, want: ["IsAndroid", "IsMobile", "IsAMD64"] },
    ];
    for (const { environment, want } of cases) {
      win._tolvy = { environment };
      assert.deepEqual(answers(), want, JSON.stringify(environment));
    }
  });
});

describe("message channel", () => {
  test("is chosen in order: host web view, script message handler, host bridge", () => {
    const posted = /** @type {[string, unknown][]} */ ([]);
    const chrome = { webview: { postMessage: (/** @type {unknown} */ m) => posted.push(["chrome", m]) } };
    const webkit = { messageHandlers: { external: { postMessage: (/** @type {unknown} */ m) => posted.push(["webkit", m]) } } };
    const tolvy = { invoke: (/** @type {unknown} */ m) => posted.push(["bridge", m]) };

    findMessageChannel({ chrome, webkit, tolvy })?.("a");
    findMessageChannel({ webkit, tolvy })?.("b");
    const bridge = findMessageChannel({ tolvy });
    bridge?.("c");
    bridge?.({ d: 1 });
    assert.deepEqual(posted, [["chrome", "a"], ["webkit", "b"], ["bridge", "c"], ["bridge", '{"d":1}']]);
    assert.equal(findMessageChannel({ webkit: { messageHandlers: {} } }), null);
  });

  test("without a channel the runtime warns once and invoke does nothing", (t) => {
    const warned = t.mock.method(console, "warn", () => {});
    installMessageChannel({});
    assert.doesNotThrow(() => invoke("tolvy:drag"));
    invoke("again");
    assert.equal(warned.mock.callCount(), 1);
    assert.match(warned.mock.calls[0].arguments[0], /only UI previews are available/);
  });
});

describe("host bridge transport", () => {
  function setup() {
    /** @type {[string, any][]} */
    const sent = [];
    /** @type {any} */
    const win = {};
    const transport = newHostBridgeTransport({ invokeAsync: (id, payload) => void sent.push([id, JSON.parse(payload)]) }, win);
    /** @param {number} i @param {string} response @param {string} error */
    const answer = (i, response, error = "") => win._tolvyAndroidCallback(sent[i][0], response, error);
    return { sent, transport, answer };
  }

  test("sends the request as JSON with a fresh ID and settles from the host's answer", async () => {
    const { sent, transport, answer } = setup();
    const cases = [
      { response: JSON.stringify({ ok: true, text: "hi", data: 1 }), want: "hi" },
      { response: JSON.stringify({ ok: true, data: { a: 1 } }), want: { a: 1 } },
      { response: "", want: undefined },
    ];
    for (const [i, { response, want }] of cases.entries()) {
      const result = transport.call(8, 1, "", null);
      answer(i, response);
      assert.deepEqual(await result, want, response);
    }
    assert.deepEqual(sent[0][1], { object: 8, method: 1, windowName: "", args: null, clientId });
    assert.equal(new Set(sent.map(([id]) => id)).size, sent.length);
  });

  test("rejects on an error text, on ok false and on an unreadable answer", async () => {
    const { transport, answer } = setup();
    const cases = [
      { response: "{}", error: "bridge down", message: "bridge down" },
      { response: JSON.stringify({ ok: false, error: "refused" }), error: "", message: "refused" },
      { response: JSON.stringify({ ok: false }), error: "", message: "unknown runtime call error" },
      { response: "{not json", error: "", message: undefined },
    ];
    for (const [i, { response, error, message }] of cases.entries()) {
      const result = transport.call(12, 0, "main", { duration: 1 });
      answer(i, response, error);
      await assert.rejects(result, (err) => {
        assert.ok(err instanceof Error);
        if (message !== undefined) assert.equal(err.message, message);
        return true;
      });
    }
  });
});

describe("loadOptionalScript", () => {
  function fakeDocument() {
    const appended = /** @type {any[]} */ ([]);
    globalThis.document = /** @type {any} */ ({
      createElement: (/** @type {string} */ tag) => ({ tag }),
      head: { appendChild: (/** @type {any} */ el) => void appended.push(el) },
    });
    return appended;
  }

  test("adds a script element only for an OK JavaScript reply to HEAD", async () => {
    const cases = [
      { reply: () => new Response(null, { headers: { "Content-Type": "text/javascript; charset=utf-8" } }), added: true },
      { reply: () => new Response(null, { headers: { "Content-Type": "application/javascript" } }), added: true },
      { reply: () => new Response("404 page not found", { status: 404, headers: { "Content-Type": "text/plain" } }), added: false },
      { reply: () => new Response(null, { headers: { "Content-Type": "text/html" } }), added: false },
      { reply: () => { throw new TypeError("Failed to fetch"); }, added: false },
    ];
    for (const { reply, added } of cases) {
      const appended = fakeDocument();
      const requests = installFetch(reply);
      await loadOptionalScript("/tolvy/custom.js");
      assert.deepEqual(requests.map((r) => [r.url, r.method]), [["/tolvy/custom.js", "HEAD"]]);
      assert.deepEqual(appended, added ? [{ tag: "script", src: "/tolvy/custom.js" }] : []);
    }
  });
});
