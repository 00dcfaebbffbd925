// Binding calls: page script calls a bound service method by name or ID and may cancel the call.

import { newRuntimeCaller, sendRuntimeCall } from "./caller.js";
import { CancellablePromise, producedCancellable, settleCancellable } from "./cancellable.js";
import { nanoid } from "./nanoid.js";
import { CallMethods, CancelCallMethods, objectNames } from "./numbers.js";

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
 * Calls a bound method. A call cancelled before its request went out is never sent (nor is one cancelled in
 * the code that made it), and one whose body is still going out in pieces sends no more of them: its promise
 * rejects at once. Cancelling a call that the back end may have started asks the back end, once, to cancel
 * the method's context, and the promise rejects when the back end has taken the cancel; if it did not (the
 * request failed or was refused), the failure is written to the console and the call goes on to its own
 * result. A call that has already finished is not cancelled.
 * @param {{methodName?: string, methodID?: number, args?: unknown[]}} options
 * @returns {CancellablePromise<any>}
 */
export function Call(options) {
  const id = newCallID();
  const args = { "call-id": id, ...options };
  args["call-id"] = id;
  return startCall(id, args);
}

/** @param {string} id @param {object} args the call's arguments, its ID among them */
function startCall(id, args) {
  pendingCalls.add(id);
  const call = new BindingCall(id, args);
  if (toSend.push(call) === 1) queueMicrotask(sendQueued);
  return call.promise;
}

// Calls go out after the code that made them, which may still cancel them: one microtask sends all made
// meanwhile.
/** @type {BindingCall[]} */
const toSend = [];

function sendQueued() {
  for (let i = 0; i < toSend.length; i++) toSend[i].send();
  toSend.length = 0;
}

/**
 * One binding call: its request's caller (RuntimeRequest) and its promise's producer.
 * @implements {import("./caller.js").RuntimeRequest}
 */
class BindingCall {
  /** @param {string} id @param {object} args */
  constructor(id, args) {
    this.id = id;
    this.args = args;
    this.cancelled = false;
    this.sent = false;
    /** @type {(() => void) | null} */
    this.stopPiece = null;
    // While a cancel is on its way, the call's own reply waits for its answer: a call the back end
    // cancelled may answer first, with whatever its method made of being cancelled.
    this.asking = false;
    /** @type {{ok: boolean, value: unknown} | null} */
    this.held = null;
    /** @type {CancellablePromise<any>} */
    this.promise = producedCancellable(this);
  }

  send() {
    if (this.cancelled) {
      pendingCalls.delete(this.id);
      return;
    }
    sendRuntimeCall(objectNames.Call, CallMethods.CallBinding, "", this.args, this);
  }

  /** @returns {true | Promise<boolean>} */
  stop() {
    if (!pendingCalls.has(this.id)) return true;
    if (!this.sent) {
      this.cancelled = true;
      this.stopPiece?.();
      return true;
    }
    // The request may still be on its way and be overtaken by the cancel; the back end keeps such a cancel
    // for the call to find.
    this.asking = true;
    return cancelCall(CancelCallMethods.Cancel, { "call-id": this.id }).then(() => {
      // Taken: whatever the call answered meanwhile or answers before its promise rejects (a method may
      // well end with a value once cancelled), it is cancelled. Its reply stays held, never settling it.
      this.held = null;
      return true;
    }, (err) => {
      console.error("Error while requesting binding call cancellation:", err);
      this.asking = false;
      if (this.held) settleCancellable(this.promise, this.held.ok, this.held.value);
      return false;
    });
  }

  /** @param {unknown} value */
  resolve(value) {
    this.finish(true, value);
  }

  /** @param {unknown} err */
  reject(err) {
    this.finish(false, toCallError(err));
  }

  /** @param {boolean} ok @param {unknown} value */
  finish(ok, value) {
    pendingCalls.delete(this.id);
    if (this.asking) this.held = { ok, value };
    else settleCancellable(this.promise, ok, value);
  }
}

/**
 * Calls a bound method by its fully qualified name (package.Type.Method).
 * @param {string} methodName
 * @param {...unknown} args
 */
export function ByName(methodName, ...args) {
  // The arguments made directly, without the copy of an options object that Call makes.
  const id = newCallID();
  return startCall(id, { "call-id": id, methodName, args });
}

/**
 * Calls a bound method by its numeric ID.
 * @param {number} methodID
 * @param {...unknown} args
 */
export function ByID(methodID, ...args) {
  const id = newCallID();
  return startCall(id, { "call-id": id, methodID, args });
}
