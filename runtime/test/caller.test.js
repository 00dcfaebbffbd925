import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import {
  CHUNK_PIECE_TIMEOUT_MS, CHUNK_SIZE, CHUNK_THRESHOLD, clientId, newRuntimeCaller, planChunks, setTransport,
} from "../src/caller.js";
import { emptyReply, installFetch, installWindow, jsonReply, textReply, waitFor } from "./fake_fetch.js";

const RUNTIME_URL = "tolvy://localhost/tolvy/runtime";

/** Joins the bytes of a chunked call the way the back end does: by index. @param {any[]} requests */
function reassemble(requests) {
  const total = Number(requests[0].headers["x-tolvy-chunk-total"]);
  const pieces = new Array(total);
  for (const r of requests) pieces[Number(r.headers["x-tolvy-chunk-index"])] = r.body;
  return new TextDecoder("utf-8", { fatal: true }).decode(Buffer.concat(pieces));
}

/** @param {any} request */
function isLastPiece(request) {
  return Number(request.headers["x-tolvy-chunk-index"]) === Number(request.headers["x-tolvy-chunk-total"]) - 1;
}

beforeEach(() => {
  installWindow();
});

afterEach(() => {
  setTransport(null);
});

describe("planChunks", () => {
  test("cuts a body into pieces of 512 KiB with a shorter last piece", () => {
    assert.deepEqual(planChunks(1_200_000), [
      { index: 0, start: 0, end: 524_288 },
      { index: 1, start: 524_288, end: 1_048_576 },
      { index: 2, start: 1_048_576, end: 1_200_000 },
    ]);
  });

  test("a body of whole pieces has no empty tail", () => {
    const pieces = planChunks(2 * CHUNK_SIZE);
    assert.equal(pieces.length, 2);
    assert.equal(pieces[1].end - pieces[1].start, CHUNK_SIZE);
  });
});

describe("runtime caller", () => {
  test("posts the object, method and arguments with the client and window headers", async () => {
    const requests = installFetch(() => jsonReply({ ok: 1 }));
    const own = newRuntimeCaller(7);
    const named = newRuntimeCaller(6, "settings");

    assert.deepEqual(await own(3, { id: "1" }), { ok: 1 });
    await named(34, { title: "x" });

    const [first, second] = requests;
    assert.equal(first.url, RUNTIME_URL);
    assert.equal(first.method, "POST");
    assert.deepEqual(JSON.parse(first.body), { object: 7, method: 3, args: { id: "1" } });
    assert.deepEqual(first.headers, { "x-tolvy-client-id": clientId, "Content-Type": "application/json" });
    assert.equal(second.headers["x-tolvy-window-name"], "settings");
    assert.equal(clientId.length, 21);
    for (const r of requests) assert.equal(r.headers["x-tolvy-window-id"], undefined);
  });

  test("leaves out args when there are none", async () => {
    const requests = installFetch(() => jsonReply({}));
    const call = newRuntimeCaller(2);
    await call(0);
    await call(1, undefined);
    await call(2, null);
    for (const r of requests) assert.equal(Object.hasOwn(JSON.parse(r.body), "args"), false);
  });

  test("reads the reply by its content type", async () => {
    const cases = [
      { reply: () => textReply("Hello, World!"), want: "Hello, World!" },
      { reply: () => jsonReply({ a: [1, 2] }), want: { a: [1, 2] } },
      { reply: () => jsonReply(5), want: 5 },
      { reply: () => new Response("{}", { headers: { "Content-Type": "application/json; charset=utf-8" } }), want: {} },
      { reply: () => new Response("[1]", { headers: { "Content-Type": "application/octet-stream" } }), want: "[1]" },
    ];
    for (const { reply, want } of cases) {
      installFetch(reply);
      assert.deepEqual(await newRuntimeCaller(8)(0), want);
    }
  });

  test("a reply that is not OK rejects with its body text", async () => {
    const body = JSON.stringify({ message: "boom", kind: "RuntimeError" });
    installFetch(() => jsonReply(JSON.parse(body), 422));
    await assert.rejects(newRuntimeCaller(0)(0, {}), (err) => err instanceof Error && err.message === body);

    installFetch(() => textReply("Invalid runtime call: missing object value", 422));
    await assert.rejects(newRuntimeCaller(0)(0), { message: "Invalid runtime call: missing object value" });
  });

  test("a request that cannot be sent rejects with fetch's error", async () => {
    const failure = new TypeError("Failed to fetch");
    installFetch(() => {
      throw failure;
    });
    await assert.rejects(newRuntimeCaller(3)(0, { name: "x" }), (err) => err === failure);
  });

  test("a custom transport replaces the HTTP request", async () => {
    const requests = installFetch(() => jsonReply({}));
    /** @type {unknown[][]} */
    const seen = [];
    setTransport({ call: async (...args) => (seen.push(args), "via transport") });
    assert.equal(await newRuntimeCaller(6, "other")(18, { a: 1 }), "via transport");
    assert.deepEqual(seen, [[6, 18, "other", { a: 1 }]]);
    assert.equal(requests.length, 0);
  });
});

describe("chunked sending", () => {
  /** Arguments that make the JSON body exactly `length` characters long. @param {number} length */
  function argsOfBodyLength(length) {
    const overhead = JSON.stringify({ object: 0, method: 0, args: "" }).length;
    return "x".repeat(length - overhead);
  }

  test("a body of exactly the threshold goes in one request, one character more in pieces", async () => {
    let requests = installFetch(() => textReply("done"));
    await newRuntimeCaller(0)(0, argsOfBodyLength(CHUNK_THRESHOLD));
    assert.equal(requests.length, 1);
    assert.equal(requests[0].body.length, CHUNK_THRESHOLD);
    assert.equal(requests[0].headers["x-tolvy-chunk-id"], undefined);

    requests = installFetch((_, i) => (i === 0 ? emptyReply() : textReply("done")));
    assert.equal(await newRuntimeCaller(0)(0, argsOfBodyLength(CHUNK_THRESHOLD + 1)), "done");
    assert.equal(requests.length, 2);
    assert.deepEqual(requests.map((r) => r.body.length), [CHUNK_SIZE, 1]);
  });

  test("a 2 MB argument travels in numbered byte pieces and the last reply is the call's", async () => {
    // Astral characters (4 bytes in UTF-8) placed so that piece borders fall inside them.
    const argument = "a".repeat(500_000) + "😀".repeat(30_000) + "é".repeat(400_000) + "b".repeat(760_000);
    const requests = installFetch((request, i) => (isLastPiece(request) ? jsonReply({ echoed: i }) : emptyReply()));
    const result = await newRuntimeCaller(0, "main")(0, { "call-id": "c1", args: [argument] });

    const bytes = new TextEncoder().encode(JSON.stringify({ object: 0, method: 0, args: { "call-id": "c1", args: [argument] } }));
    const total = Math.ceil(bytes.length / CHUNK_SIZE);
    assert.ok(bytes.length > 2_000_000);
    assert.equal(requests.length, total);
    assert.deepEqual(result, { echoed: total - 1 });

    const ids = new Set(requests.map((r) => r.headers["x-tolvy-chunk-id"]));
    assert.equal(ids.size, 1);
    assert.equal([...ids][0].length, 21);
    requests.forEach((r, i) => {
      assert.equal(r.method, "POST");
      assert.equal(r.headers["x-tolvy-chunk-index"], String(i));
      assert.equal(r.headers["x-tolvy-chunk-total"], String(total));
      assert.equal(r.headers["x-tolvy-client-id"], clientId);
      assert.equal(r.headers["x-tolvy-window-name"], "main");
      assert.equal(r.headers["Content-Type"], "application/json");
      assert.ok(r.body.length <= CHUNK_SIZE);
    });
    assert.deepEqual(JSON.parse(reassemble(requests)).args.args, [argument]);
  });

  test("pieces are sent one after another, each after the previous reply", async () => {
    let inFlight = 0;
    let maxInFlight = 0;
    installFetch(async (request) => {
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((resolve) => setImmediate(resolve));
      inFlight--;
      return isLastPiece(request) ? textReply("ok") : emptyReply();
    });
    assert.equal(await newRuntimeCaller(0)(0, "y".repeat(3 * CHUNK_SIZE)), "ok");
    assert.equal(maxInFlight, 1);
  });

  test("a failing piece stops the call with that piece's body text", async () => {
    const requests = installFetch((_, i) => (i === 1 ? textReply("Invalid runtime call: invalid chunk total: 9", 422) : emptyReply()));
    await assert.rejects(newRuntimeCaller(0)(0, "z".repeat(3 * CHUNK_SIZE)),
      { message: "Invalid runtime call: invalid chunk total: 9" });
    assert.equal(requests.length, 2);
  });

  test("a last piece acknowledged as a stored piece rejects: the call did not run", async () => {
    // A piece lost on the way: the back end still misses it when the last one arrives.
    installFetch((request) => (isLastPiece(request) ? emptyReply(1) : emptyReply(2)));
    await assert.rejects(newRuntimeCaller(0)(0, "z".repeat(3 * CHUNK_SIZE)),
      { message: "chunked call did not run: 1 of 4 pieces missing" });
  });

  test("a piece that gets no acknowledgement in time stops the call; the last piece may take its time", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    /** @type {any[]} */
    const signals = [];
    const requests = installFetch((request) => {
      signals.push(request.signal);
      return new Promise(() => {});
    });
    const call = newRuntimeCaller(0)(0, "z".repeat(CHUNK_SIZE + 10));
    const outcome = assert.rejects(call, { message: `chunked call stopped: piece 0 of 2 got no reply within ${CHUNK_PIECE_TIMEOUT_MS} ms` });
    await waitFor(() => requests.length === 1);
    t.mock.timers.tick(CHUNK_PIECE_TIMEOUT_MS);
    await outcome;
    assert.equal(requests.length, 1);
    assert.equal(signals[0].aborted, true);

    t.mock.timers.reset();
    let answer = /** @type {(r: Response) => void} */ (() => {});
    installFetch((request) => (isLastPiece(request) ? new Promise((resolve) => { answer = resolve; }) : emptyReply()));
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const slow = newRuntimeCaller(0)(0, "z".repeat(CHUNK_SIZE + 10));
    await new Promise((resolve) => setImmediate(resolve));
    t.mock.timers.tick(10 * CHUNK_PIECE_TIMEOUT_MS);
    answer(textReply("finished"));
    assert.equal(await slow, "finished");
  });

  test("a failing last piece rejects like a plain reply", async () => {
    installFetch((request) => (request.headers["x-tolvy-chunk-index"] === "1" ? textReply("assembled body too large", 422) : emptyReply()));
    await assert.rejects(newRuntimeCaller(0)(0, "z".repeat(CHUNK_SIZE + 10)), { message: "assembled body too large" });
  });
});
