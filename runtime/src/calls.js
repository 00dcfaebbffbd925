// Binding calls: page script calls a bound service method by name or ID and may cancel the call.

import { newRuntimeCaller } from "./caller.js";
import { CancellablePromise } from "./cancellable.js";
import { nanoid } from "./nanoid.js";
import { CallMethods, CancelCallMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Call);
const cancelCall = newRuntimeCaller(objectNames.CancelCall);

/** A bound method returned an error (or panicked). */
export class RuntimeError extends Error {
  /** @param {string} [message] @param {ErrorOptions} [options] */
  constructor(message, options) {
    super(message, options);
    this.name = "RuntimeError";
  }
}

const errorKinds = /** @type {Record<string, ErrorConstructor>} */ ({
  TypeError,
  ReferenceError,
  RuntimeError,
});

/** @type {Set<string>} */
const pendingCalls = new Set();

function newCallID() {
  let id;
  do {
    id = nanoid();
  } while (pendingCalls.has(id));
  return id;
}

/**
 * A failed binding call answers with the call error's JSON ({"message", "cause", "kind"}); the page gets an
 * error of that kind. Any other failure (transport errors, plain-text errors of the endpoint) stays as it is.
 * @param {unknown} err
 */
function toCallError(err) {
  if (!(err instanceof Error)) return err;
  /** @type {any} */
  let parsed;
  try {
    parsed = JSON.parse(err.message);
  } catch {
    return err;
  }
  if (parsed === null || typeof parsed !== "object" || typeof parsed.message !== "string" ||
      !Object.hasOwn(errorKinds, parsed.kind)) {
    return err;
  }
  const Kind = errorKinds[parsed.kind];
  return "cause" in parsed ? new Kind(parsed.message, { cause: parsed.cause }) : new Kind(parsed.message);
}

/**
 * Calls a bound method. Cancelling the returned promise while the call runs asks the back end, once, to
 * cancel the method's context; a call cancelled before its request went out is never sent, and one whose
 * body is still going out in pieces sends no more of them. A call that has already finished is not
 * cancelled.
 * @param {{methodName?: string, methodID?: number, args?: unknown[]}} options
 * @returns {CancellablePromise<any>}
 */
export function Call(options) {
  const id = newCallID();
  pendingCalls.add(id);
  const stop = new AbortController();
  let sent = false;
  /** @type {CancellablePromise<any>} */
  const promise = new CancellablePromise((resolve, reject) => {
    const args = { "call-id": id, ...options };
    args["call-id"] = id;
    const control = { signal: stop.signal, onSent: () => { sent = true; } };
    call(CallMethods.CallBinding, args, control).then((value) => {
      pendingCalls.delete(id);
      resolve(value);
    }, (err) => {
      pendingCalls.delete(id);
      reject(toCallError(err));
    });
  }, () => {
    if (!pendingCalls.has(id)) return;
    stop.abort();
    // A request that never went out started nothing to cancel. One that did may still be on its way
    // and be overtaken by the cancel; the back end keeps such a cancel for the call to find.
    if (!sent) return;
    return cancelCall(CancelCallMethods.Cancel, { "call-id": id }).catch((err) => {
      console.error("Error while requesting binding call cancellation:", err);
    });
  });
  return promise;
}

/**
 * Calls a bound method by its fully qualified name (package.Type.Method).
 * @param {string} methodName
 * @param {...unknown} args
 */
export function ByName(methodName, ...args) {
  return Call({ methodName, args });
}

/**
 * Calls a bound method by its numeric ID.
 * @param {number} methodID
 * @param {...unknown} args
 */
export function ByID(methodID, ...args) {
  return Call({ methodID, args });
}
