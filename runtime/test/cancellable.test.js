import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { CancelError, CancellablePromise, CancelledRejectionError } from "../src/cancellable.js";
import { waitFor } from "./fake_fetch.js";

/** A promise that stays pending, with a counter of its cancellations. */
function pending() {
  const calls = /** @type {unknown[]} */ ([]);
  const promise = new CancellablePromise(() => {}, (cause) => void calls.push(cause));
  promise.catch(() => {});
  return { promise, calls };
}

/** @param {unknown} err @param {unknown} cause */
function isCancelError(err, cause) {
  assert.ok(err instanceof CancelError);
  assert.equal(err.name, "CancelError");
  assert.equal(err.message, "Promise cancelled.");
  assert.equal(err.cause, cause);
  return true;
}

/**
 * Collects unhandled rejections while fn runs and until `count` have arrived. The test runner's own
 * listeners (which would fail the test) are set aside meanwhile.
 */
async function unhandledRejections(count, fn) {
  const seen = /** @type {unknown[]} */ ([]);
  const runners = process.listeners("unhandledRejection");
  process.removeAllListeners("unhandledRejection");
  process.on("unhandledRejection", (reason) => void seen.push(reason));
  try {
    await fn();
    await waitFor(() => seen.length >= count);
  } finally {
    process.removeAllListeners("unhandledRejection");
    for (const listener of runners) process.on("unhandledRejection", listener);
  }
  return seen;
}

describe("cancel", () => {
  test("rejects a pending promise with a CancelError and calls oncancelled once", async () => {
    const { promise, calls } = pending();
    await promise.cancel("why");
    await assert.rejects(promise, (err) => isCancelError(err, "why"));
    await promise.cancel("again");
    assert.deepEqual(calls, ["why"]);
  });

  test("a settled promise is not cancelled", async () => {
    const calls = [];
    const resolved = new CancellablePromise((resolve) => resolve(1), () => calls.push("resolved"));
    const rejected = new CancellablePromise((_, reject) => reject(new Error("no")), () => calls.push("rejected"));
    rejected.catch(() => {});
    await Promise.allSettled([resolved, rejected]);
    await resolved.cancel();
    await rejected.cancel();
    assert.equal(await resolved, 1);
    await assert.rejects(rejected, { message: "no" });
    assert.deepEqual(calls, []);
  });

  test("cancel resolves once an asynchronous oncancelled has finished", async () => {
    let finish = () => {};
    const promise = new CancellablePromise(() => {}, () => new Promise((resolve) => (finish = resolve)));
    promise.catch(() => {});
    let done = false;
    const handled = promise.cancel().then(() => (done = true));
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(done, false);
    finish();
    await handled;
    assert.equal(done, true);
  });

  test("a promise that follows a pending promise can still be cancelled and passes it on", async () => {
    const inner = pending();
    const outer = new CancellablePromise((resolve) => resolve(inner.promise));
    outer.catch(() => {});
    await outer.cancel("stop");
    await assert.rejects(outer, (err) => isCancelError(err, "stop"));
    assert.deepEqual(inner.calls, ["stop"]);
  });

  test("failures of oncancelled surface as unhandled CancelledRejectionErrors", async () => {
    const thrown = new Error("thrown");
    const rejected = new Error("rejected");
    const a = new CancellablePromise(() => {}, () => {
      throw thrown;
    });
    const b = new CancellablePromise(() => {}, () => Promise.reject(rejected));
    a.catch(() => {});
    b.catch(() => {});
    const seen = await unhandledRejections(2, async () => {
      await a.cancel();
      await b.cancel();
    });
    const byCause = new Map(seen.map((e) => [/** @type {any} */ (e).cause, e]));
    const cases = [
      { promise: a, cause: thrown, message: "Unhandled exception in oncancelled callback." },
      { promise: b, cause: rejected, message: "Unhandled rejection in oncancelled callback." },
    ];
    for (const { promise, cause, message } of cases) {
      const err = /** @type {any} */ (byCause.get(cause));
      assert.ok(err instanceof CancelledRejectionError);
      assert.equal(err.name, "CancelledRejectionError");
      assert.equal(err.message, message);
      assert.equal(err.promise, promise);
    }
  });

  test("cancelOn cancels with the signal's reason, at once when it has already fired", async () => {
    const later = pending();
    const controller = new AbortController();
    assert.equal(later.promise.cancelOn(controller.signal), later.promise);
    assert.deepEqual(later.calls, []);
    controller.abort("gone");
    await assert.rejects(later.promise, (err) => isCancelError(err, "gone"));

    const now = pending();
    now.promise.cancelOn(AbortSignal.abort("already"));
    await assert.rejects(now.promise, (err) => isCancelError(err, "already"));
    assert.deepEqual(now.calls, ["already"]);
  });
});

describe("derived promises", () => {
  test("then, catch and finally give cancellable promises that cancel their source, not its siblings", async () => {
    const makers = [
      (/** @type {CancellablePromise<any>} */ p, /** @type {any} */ on) => p.then((v) => v, undefined, on),
      (/** @type {CancellablePromise<any>} */ p, /** @type {any} */ on) => p.catch((e) => e, on),
      (/** @type {CancellablePromise<any>} */ p, /** @type {any} */ on) => p.finally(() => {}, on),
    ];
    for (const derive of makers) {
      const source = pending();
      const own = [];
      const sibling = [];
      const derived = derive(source.promise, () => own.push("derived"));
      const other = source.promise.then(undefined, () => "sibling saw rejection", () => sibling.push("sibling"));
      assert.ok(derived instanceof CancellablePromise);
      derived.catch(() => {});
      await derived.cancel("c");
      await assert.rejects(derived, (err) => isCancelError(err, "c"));
      assert.deepEqual(source.calls, ["c"]);
      assert.deepEqual(own, ["derived"]);
      assert.equal(await other, "sibling saw rejection");
      assert.deepEqual(sibling, []);
    }
  });

  test("cancelling a derived promise cancels the promise its handler returned", async () => {
    const inner = pending();
    let handlerRan = false;
    const derived = CancellablePromise.resolve(1).then(() => {
      handlerRan = true;
      return inner.promise;
    });
    derived.catch(() => {});
    await waitFor(() => handlerRan);
    await derived.cancel("deep");
    assert.deepEqual(inner.calls, ["deep"]);
  });

  test("a handler of a cancelled derived promise does not run", async () => {
    let ran = false;
    const derived = CancellablePromise.resolve(1).then(() => (ran = true));
    derived.catch(() => {});
    await derived.cancel();
    await CancellablePromise.resolve().then(() => {});
    assert.equal(ran, false);
  });

  test("handlers see values and reasons as with ordinary promises", async () => {
    assert.equal(await CancellablePromise.resolve(2).then((v) => v * 3), 6);
    assert.equal(await CancellablePromise.reject(new Error("e")).catch((e) => e.message), "e");
    let cleaned = false;
    assert.equal(await CancellablePromise.resolve("v").finally(() => (cleaned = true)), "v");
    assert.equal(cleaned, true);
    await assert.rejects(CancellablePromise.reject(new Error("kept")).finally(() => {}), { message: "kept" });
    await assert.rejects(new CancellablePromise(() => {
      throw new Error("from executor");
    }), { message: "from executor" });
  });
});

describe("resolution", () => {
  test("resolving a promise with itself rejects it with a TypeError", async () => {
    /** @type {any} */
    let resolveSelf;
    const promise = new CancellablePromise((resolve) => (resolveSelf = resolve));
    resolveSelf(promise);
    await assert.rejects(promise, TypeError);
  });

  test("thenables are adopted; only the first resolution counts", async () => {
    const thenable = { then: (/** @type {any} */ ok) => ok("from thenable") };
    assert.equal(await new CancellablePromise((resolve) => resolve(thenable)), "from thenable");
    assert.equal(await new CancellablePromise((resolve, reject) => {
      resolve("first");
      reject(new Error("second"));
      resolve("third");
    }), "first");
    const throwing = { get then() { throw new Error("getter"); } };
    await assert.rejects(new CancellablePromise((resolve) => resolve(throwing)), { message: "getter" });
  });
});

describe("static operations", () => {
  test("cancelling a combined promise cancels every cancellable input with the same cause", async () => {
    for (const combine of ["all", "allSettled", "any", "race"]) {
      const a = pending();
      const b = pending();
      const plain = new Promise(() => {});
      const combined = /** @type {any} */ (CancellablePromise)[combine]([a.promise, plain, b.promise]);
      assert.ok(combined instanceof CancellablePromise, combine);
      combined.catch(() => {});
      await combined.cancel(combine);
      assert.deepEqual([a.calls, b.calls], [[combine], [combine]], combine);
      await assert.rejects(combined, CancelError);
    }
  });

  test("combinators settle like their native counterparts", async () => {
    const one = CancellablePromise.resolve(1);
    const bad = CancellablePromise.reject(new Error("bad"));
    bad.catch(() => {});
    assert.deepEqual(await CancellablePromise.all([one, 2]), [1, 2]);
    assert.deepEqual((await CancellablePromise.allSettled([one, bad])).map((r) => r.status), ["fulfilled", "rejected"]);
    assert.equal(await CancellablePromise.any([bad, one]), 1);
    assert.equal(await CancellablePromise.race([one, new Promise(() => {})]), 1);
    await assert.rejects(CancellablePromise.all(/** @type {any} */ (5)), TypeError);
  });

  test("cancel, timeout and sleep", async () => {
    await assert.rejects(CancellablePromise.cancel("now"), (err) => isCancelError(err, "now"));
    await assert.rejects(CancellablePromise.timeout(1, "slow"), (err) => isCancelError(err, "slow"));
    assert.equal(await CancellablePromise.sleep(1, "woke"), "woke");
    const sleeping = CancellablePromise.sleep(60_000, "never");
    sleeping.catch(() => {});
    await sleeping.cancel();
    await assert.rejects(sleeping, CancelError);
  });

  test("withResolvers exposes resolve, reject and a settable oncancelled", async () => {
    const r = CancellablePromise.withResolvers();
    const calls = [];
    r.oncancelled = (cause) => calls.push(cause);
    assert.equal(typeof r.oncancelled, "function");
    assert.equal(r.promise.oncancelled, r.oncancelled);
    r.promise.catch(() => {});
    await r.promise.cancel("x");
    assert.deepEqual(calls, ["x"]);

    const s = CancellablePromise.withResolvers();
    s.resolve("done");
    assert.equal(await s.promise, "done");
  });
});
