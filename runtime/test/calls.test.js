import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";

import { ByID, ByName, Call, RuntimeError } from "../src/calls.js";
import { CancelError, CancellablePromise } from "../src/cancellable.js";
import { installFetch, installWindow, jsonReply, textReply, waitFor } from "./fake_fetch.js";

/** @param {any} request */
const bodyOf = (request) => JSON.parse(request.body);

/** @param {unknown} err @param {unknown} cause */
function isCancelError(err, cause) {
  assert.ok(err instanceof CancelError);
  assert.equal(err.message, "Promise cancelled.");
  assert.equal(err.cause, cause);
  return true;
}

beforeEach(() => {
  installWindow();
});

describe("binding calls", () => {
  test("ByName sends object 0, method 0 with a call ID, the name and the arguments", async () => {
    const requests = installFetch(() => textReply("Hello, World!"));
    const promise = ByName("main.GreetService.Greet", "World");
    assert.ok(promise instanceof CancellablePromise);
    assert.equal(await promise, "Hello, World!");

    const body = bodyOf(requests[0]);
    assert.equal(body.object, 0);
    assert.equal(body.method, 0);
    assert.deepEqual(Object.keys(body.args).sort(), ["args", "call-id", "methodName"]);
    assert.equal(body.args.methodName, "main.GreetService.Greet");
    assert.deepEqual(body.args.args, ["World"]);
    assert.equal(body.args["call-id"].length, 21);
  });

  test("ByID sends the method ID; arguments are always a list", async () => {
    const requests = installFetch(() => jsonReply({ n: 1 }));
    assert.deepEqual(await ByID(1411160069), { n: 1 });
    assert.deepEqual(bodyOf(requests[0]).args, { "call-id": bodyOf(requests[0]).args["call-id"], methodID: 1411160069, args: [] });
  });

  test("every running call has its own ID, and options cannot replace it", async () => {
    const requests = installFetch(() => jsonReply(null));
    await Promise.all([ByName("a.B.C"), ByName("a.B.C"), Call({ methodName: "a.B.C", args: [], "call-id": "mine" })]);
    const ids = requests.map((r) => bodyOf(r).args["call-id"]);
    assert.equal(new Set(ids).size, 3);
    assert.ok(!ids.includes("mine"));
  });

  test("a call error reply rejects with an error of the call error's kind", async () => {
    const cases = [
      { kind: "TypeError", Want: TypeError, cause: undefined },
      { kind: "ReferenceError", Want: ReferenceError, cause: { detail: 1 } },
      { kind: "RuntimeError", Want: RuntimeError, cause: {} },
    ];
    for (const { kind, Want, cause } of cases) {
      const callError = { message: `failed as ${kind}`, kind, ...(cause === undefined ? {} : { cause }) };
      installFetch(() => jsonReply(callError, 422));
      await assert.rejects(ByName("main.GreetService.Greet", "a", "b"), (err) => {
        assert.ok(err instanceof Want, `${kind}: got ${err}`);
        assert.equal(err.name, kind);
        assert.equal(err.message, `failed as ${kind}`);
        assert.deepEqual(err.cause, cause);
        assert.equal("cause" in err, cause !== undefined);
        return true;
      });
    }
  });

  test("other failures keep the endpoint's text", async () => {
    const cases = [
      "Binding call failed: unknown bound method name 'main.Nope.Nope'",
      JSON.stringify({ message: "m", kind: "SomethingElse" }),
      JSON.stringify(["not", "an", "error"]),
      "42",
    ];
    for (const text of cases) {
      installFetch(() => textReply(text, 422));
      await assert.rejects(ByName("main.Nope.Nope"), (err) => {
        assert.equal(err.constructor, Error);
        assert.equal(err.message, text);
        return true;
      });
    }
  });

  test("a request the back end refuses (503) rejects with the limit's text", async () => {
    const text = "request refused: window 1 has 128 requests open, the most one window may hold";
    installFetch(() => textReply(text, 503));
    await assert.rejects(ByName("main.Hold.Hold"), (err) => {
      assert.equal(err.constructor, Error);
      assert.equal(err.message, text);
      return true;
    });
  });
});

describe("cancelling binding calls", () => {
  /** Holds back the binding call's reply until released; answers CancelCall requests at once. */
  function slowBackEnd() {
    /** @type {(() => void)[]} */
    const release = [];
    const requests = installFetch((request) => {
      if (bodyOf(request).object === 10) return jsonReply({});
      return new Promise((resolve) => release.push(() => resolve(textReply("late"))));
    });
    return { requests, release };
  }

  test("cancelling a running call sends one CancelCall with its ID and rejects once the back end took it", async () => {
    const { requests, release } = slowBackEnd();
    const promise = ByName("main.SlowService.Wait", 5000);
    await waitFor(() => requests.length === 1);

    const done = promise.cancel("user");
    await assert.rejects(promise, (err) => {
      assert.ok(err instanceof CancelError);
      assert.equal(err.message, "Promise cancelled.");
      assert.equal(err.cause, "user");
      return true;
    });
    await done;
    void promise.cancel("again");
    release[0]();

    const cancels = requests.filter((r) => bodyOf(r).object === 10);
    assert.equal(cancels.length, 1);
    assert.deepEqual(bodyOf(cancels[0]), { object: 10, method: 0, args: { "call-id": bodyOf(requests[0]).args["call-id"] } });
  });

  test("a call cancelled in the tick that made it is never sent, and nothing asks the back end to cancel it", async () => {
    const requests = installFetch(() => jsonReply({}));
    const promises = [];
    for (let i = 0; i < 5; i++) {
      const promise = ByName("main.Counter.Count");
      void promise.cancel();
      promises.push(promise);
    }
    for (const promise of promises) await assert.rejects(promise, CancelError);
    // Long enough for any deferred send to have happened.
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.equal(requests.length, 0);
  });

  test("a call cancelled after its request went out stays pending until the back end has taken the cancel", async () => {
    /** @type {((r: Response) => void)[]} */
    const answers = [];
    const requests = installFetch(() => new Promise((resolve) => answers.push(resolve)));
    const promise = ByName("main.SlowService.Wait");
    let outcome = "pending";
    promise.then(() => (outcome = "resolved"), (err) => (outcome = err));
    await waitFor(() => requests.length === 1);

    const done = promise.cancel("user");
    await waitFor(() => requests.length === 2);
    assert.deepEqual(bodyOf(requests[1]), { object: 10, method: 0, args: { "call-id": bodyOf(requests[0]).args["call-id"] } });
    await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(outcome, "pending");

    answers[1](jsonReply({}));
    await done;
    assert.ok(outcome instanceof CancelError);
    assert.equal(outcome.cause, "user");
    // The cancelled call's own reply changes nothing.
    answers[0](textReply("late"));
    await new Promise((resolve) => setTimeout(resolve, 10));
    assert.ok(outcome instanceof CancelError);
    assert.equal(requests.length, 2);
  });

  test("a reply that comes while the cancel is on its way waits for the cancel's answer", async (t) => {
    t.mock.method(console, "error", () => {});
    const canceled = JSON.stringify({ message: "context canceled", kind: "RuntimeError" });
    const cancelled = (/** @type {any} */ err) => isCancelError(err, "stop");
    const cases = [
      // The back end cancelled the method, which answered before the cancel did: with its failure, or with a
      // value it made of being cancelled.
      { reply: () => textReply(canceled, 422), cancel: () => jsonReply({}), want: cancelled },
      { reply: () => textReply("stopped early"), cancel: () => jsonReply({}), want: cancelled },
      // The cancel was refused: the call's own answer stands.
      { reply: () => textReply("finished"), cancel: () => textReply("busy", 503), want: "finished" },
    ];
    for (const { reply, cancel, want } of cases) {
      /** @type {((r: Response) => void)[]} */
      const answers = [];
      const requests = installFetch(() => new Promise((resolve) => answers.push(resolve)));
      const promise = ByName("main.SlowService.Wait");
      await waitFor(() => requests.length === 1);
      const done = promise.cancel("stop");
      await waitFor(() => requests.length === 2);
      answers[0](reply());
      answers[1](cancel());
      await done;
      if (typeof want === "string") assert.equal(await promise, want);
      else await assert.rejects(promise, want);
    }
  });

  test("a call cancelled while its pieces are going sends no further piece and no CancelCall", async () => {
    /** @type {(() => void)[]} */
    const release = [];
    const requests = installFetch((request) => {
      if (request.headers["x-tolvy-chunk-index"] === "1") {
        return new Promise((resolve) => release.push(() => resolve(new Response(null, { status: 200 }))));
      }
      return new Response(null, { status: 200, headers: { "x-tolvy-chunks-missing": "1" } });
    });
    const promise = ByName("main.Store.Save", "x".repeat(1_200_000));
    await waitFor(() => requests.length === 2);
    promise.catch(() => {});
    await promise.cancel();
    assert.equal(requests[1].signal?.aborted, true);
    release[0]();
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.deepEqual(requests.map((r) => r.headers["x-tolvy-chunk-index"]), ["0", "1"]);
    assert.equal(requests[1].headers["x-tolvy-chunk-total"], "3");
  });

  test("cancelling a finished call sends nothing", async () => {
    const requests = installFetch((request) => (bodyOf(request).object === 10 ? jsonReply({}) : textReply("done")));
    const promise = ByName("main.GreetService.Greet", "x");
    assert.equal(await promise, "done");
    await promise.cancel();
    assert.equal(requests.length, 1);
  });

  test("cancelling a derived promise cancels the call; its handler does not run", async () => {
    const { requests } = slowBackEnd();
    let ran = false;
    const derived = ByName("main.SlowService.Wait").then(() => (ran = true), () => (ran = true));
    await waitFor(() => requests.length === 1);
    const done = derived.cancel("why");
    await assert.rejects(derived, (err) => isCancelError(err, "why"));
    await done;
    assert.equal(requests.filter((r) => bodyOf(r).object === 10).length, 1);
    assert.equal(ran, false);
  });

  test("an awaited call that is cancelled throws a CancelError where it is awaited", async () => {
    const { requests } = slowBackEnd();
    const promise = ByName("main.SlowService.Wait");
    const awaited = (async () => await promise)();
    await waitFor(() => requests.length === 1);
    void promise.cancel("gone");
    await assert.rejects(awaited, (err) => isCancelError(err, "gone"));
  });

  test("a cancel that fails is not reported as done: it is logged and the call settles with its own result", async (t) => {
    const cases = [
      { name: "refused", cancelReply: () => textReply("request refused: window 1 has 128 requests open", 503),
        message: "request refused: window 1 has 128 requests open" },
      { name: "not sent", cancelReply: () => Promise.reject(new TypeError("Load failed")), message: "Load failed" },
    ];
    for (const { name, cancelReply, message } of cases) {
      /** @type {(() => void)[]} */
      const release = [];
      const requests = installFetch((request) => bodyOf(request).object === 10 ? cancelReply()
        : new Promise((resolve) => release.push(() => resolve(textReply("late")))));
      const logged = t.mock.method(console, "error", () => {});
      const promise = ByName("main.SlowService.Wait");
      const derived = promise.then((value) => `${value}!`);
      await waitFor(() => requests.length === 1);

      await derived.cancel();
      assert.equal(logged.mock.callCount(), 1, name);
      assert.equal(logged.mock.calls[0].arguments[0], "Error while requesting binding call cancellation:");
      assert.equal(logged.mock.calls[0].arguments[1].message, message, name);
      release[0]();
      assert.equal(await promise, "late", name);
      assert.equal(await derived, "late!", name);
      assert.equal(requests.filter((r) => bodyOf(r).object === 10).length, 1, name);
      logged.mock.restore();
    }
  });

  test("after a failed cancel, a later one asks again", async (t) => {
    let refuse = true;
    const requests = installFetch((request) => {
      if (bodyOf(request).object !== 10) return new Promise(() => {});
      return refuse ? textReply("busy", 503) : jsonReply({});
    });
    t.mock.method(console, "error", () => {});
    const promise = ByName("main.SlowService.Wait");
    await waitFor(() => requests.length === 1);
    await promise.cancel();
    refuse = false;
    await promise.cancel();
    await assert.rejects(promise, CancelError);
    assert.equal(requests.filter((r) => bodyOf(r).object === 10).length, 2);
  });
});
