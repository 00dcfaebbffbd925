import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";

import { ByID, ByName, Call, RuntimeError } from "../src/calls.js";
import { CancelError, CancellablePromise } from "../src/cancellable.js";
import { installFetch, installWindow, jsonReply, textReply, waitFor } from "./fake_fetch.js";

/** @param {any} request */
const bodyOf = (request) => JSON.parse(request.body);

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

  test("cancelling a running call sends one CancelCall with its ID and rejects at once", async () => {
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

  test("a call cancelled after its request went out aborts the fetch and sends one CancelCall", async () => {
    const { requests } = slowBackEnd();
    const promise = ByName("main.SlowService.Wait");
    await waitFor(() => requests.length === 1);
    assert.equal(requests[0].signal?.aborted, false);
    promise.catch(() => {});
    await promise.cancel();
    assert.equal(requests[0].signal?.aborted, true);
    const cancels = requests.filter((r) => bodyOf(r).object === 10);
    assert.deepEqual(cancels.map((r) => bodyOf(r).args["call-id"]), [bodyOf(requests[0]).args["call-id"]]);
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

  test("cancelling a derived promise cancels the call", async () => {
    const { requests } = slowBackEnd();
    const derived = ByName("main.SlowService.Wait").then((v) => v);
    await waitFor(() => requests.length === 1);
    derived.catch(() => {});
    await derived.cancel();
    assert.equal(requests.filter((r) => bodyOf(r).object === 10).length, 1);
  });

  test("a failed cancel request is logged and otherwise ignored", async (t) => {
    const requests = installFetch((request) =>
      bodyOf(request).object === 10 ? textReply("cancel refused", 422) : new Promise(() => {}));
    const logged = t.mock.method(console, "error", () => {});
    const promise = ByName("main.SlowService.Wait");
    await waitFor(() => requests.length === 1);
    promise.catch(() => {});
    await promise.cancel();
    assert.equal(logged.mock.callCount(), 1);
    assert.equal(logged.mock.calls[0].arguments[0], "Error while requesting binding call cancellation:");
    assert.equal(logged.mock.calls[0].arguments[1].message, "cancel refused");
  });
});
