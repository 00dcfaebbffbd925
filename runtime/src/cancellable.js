// Promises that can be cancelled. A cancelled promise rejects with a CancelError; its oncancelled callback
// then lets the producer stop the work. Cancellation travels upstream: cancelling a derived promise cancels
// the promise it came from and any promise its handler returned, never its siblings.
//
// A cancel takes effect at once, unless the producer can only ask someone else to stop (a binding call
// already sent asks the back end): such a promise rejects with a CancelError once the producer says the work
// stopped, and a promise derived from it once it does. Until then it stays pending; if the producer could not
// stop the work, it stays as it is and settles with the work's own outcome.

/** The rejection reason of a cancelled promise. */
export class CancelError extends Error {
  /** @param {string} [message] @param {ErrorOptions} [options] */
  constructor(message, options) {
    super(message, options);
    this.name = "CancelError";
  }
}

/** Reports a failure inside an oncancelled callback as an unhandled rejection. */
export class CancelledRejectionError extends Error {
  /**
   * @param {Promise<unknown>} promise the promise whose oncancelled callback failed
   * @param {unknown} reason what the callback threw or rejected with
   * @param {string} info
   */
  constructor(promise, reason, info) {
    super(info, { cause: reason });
    this.name = "CancelledRejectionError";
    this.promise = promise;
  }
}

/**
 * @typedef {(cause: unknown) => unknown} CancelHandler
 * @typedef {{ cancel: (cause?: unknown) => unknown }} Cancellable
 */

/** @param {unknown} value @returns {value is Cancellable} */
function isCancellable(value) {
  return value !== null && (typeof value === "object" || typeof value === "function") &&
    typeof (/** @type {any} */ (value).cancel) === "function";
}

/** Cancels a foreign cancellable without letting its failure escape. @returns {Promise<void>} */
function cancelQuietly(/** @type {Cancellable} */ target, /** @type {unknown} */ cause) {
  try {
    return Promise.resolve(target.cancel(cause)).then(() => undefined, () => undefined);
  } catch {
    return Promise.resolve();
  }
}

/**
 * The producer of a promise that it settles itself (producedCancellable). stop asks it to stop the work: it
 * answers true when the work stopped at once, else a promise (that never rejects) of whether it did.
 * @typedef {{stop: (cause: unknown) => true | Promise<boolean>}} Producer
 */

// The native promise's resolving functions, taken out of its executor without a closure per promise.
/** @type {(value: any) => void} */
let capturedFulfil;
/** @type {(reason: unknown) => void} */
let capturedReject;
/** @param {(value: any) => void} fulfil @param {(reason: unknown) => void} reject */
function capture(fulfil, reject) {
  capturedFulfil = fulfil;
  capturedReject = reject;
}

// The executor of a promise that its producer settles through settleCancellable.
function producerSettles() {}

/** @type {(promise: CancellablePromise<any>, producer: Producer) => void} */
let setProducer;
/** @type {(promise: CancellablePromise<any>, ok: boolean, value: unknown) => void} */
let settle;

/** @template T @extends {Promise<T>} */
export class CancellablePromise extends Promise {
  static {
    setProducer = (promise, producer) => {
      promise.#producer = producer;
    };
    settle = (promise, ok, value) => {
      promise.#locked = true;
      if (ok) promise.#settleFulfilled(value);
      else promise.#settleRejected(value);
    };
  }

  #settled = false; // resolved with a final value, rejected or cancelled
  #locked = false; // resolve or reject was called (possibly with a thenable still pending)
  /** @type {CancelHandler | null} */
  #oncancelled = null;
  /** @type {Cancellable | null} */
  #parent = null;
  /** @type {unknown} the thenable this promise currently follows */
  #following = null;
  /** @type {Promise<void> | null} */
  #cancelling = null;
  /** @type {Producer | null} a producer that may have to confirm a cancel */
  #producer = null;
  #cancelRequested = false; // a cancel waits for its confirmation
  #cancelled = false; // settled by a cancel
  /** @type {unknown} */
  #cancelCause = undefined;
  /** @type {Promise<boolean> | null} the confirmation a cancel waits for: whether the work stopped */
  #confirming = null;
  /** @type {(value: any) => void} */
  #fulfil;
  /** @type {(reason: unknown) => void} */
  #reject;

  /**
   * @param {(resolve: (value?: T | PromiseLike<T>) => void, reject: (reason?: unknown) => void) => void} executor
   * @param {CancelHandler} [oncancelled]
   */
  constructor(executor, oncancelled) {
    super(capture);
    this.#fulfil = capturedFulfil;
    this.#reject = capturedReject;
    if (typeof oncancelled === "function") {
      this.#oncancelled = oncancelled;
    }
    if (executor === producerSettles) return;
    const resolveOnce = (/** @type {unknown} */ value) => {
      if (this.#locked) return;
      this.#locked = true;
      this.#adopt(value);
    };
    const rejectOnce = (/** @type {unknown} */ reason) => {
      if (this.#locked) return;
      this.#locked = true;
      this.#settleRejected(reason);
    };
    try {
      executor(resolveOnce, rejectOnce);
    } catch (err) {
      rejectOnce(err);
    }
  }

  /** @returns {CancelHandler | null} */
  get oncancelled() {
    return this.#oncancelled;
  }

  set oncancelled(callback) {
    this.#oncancelled = typeof callback === "function" ? callback : null;
  }

  /** @param {unknown} value */
  #settleFulfilled(value) {
    if (this.#settled) return;
    this.#settled = true;
    this.#following = null;
    this.#fulfil(value);
  }

  /** @param {unknown} reason */
  #settleRejected(reason) {
    if (this.#settled) return;
    this.#settled = true;
    this.#following = null;
    this.#reject(reason);
  }

  // Resolution with a thenable is done here rather than by the native promise, so that a promise that
  // follows a pending thenable can still be cancelled (rejected) and can pass the cancellation on.
  /** @param {unknown} value */
  #adopt(value) {
    if (value === this) {
      this.#settleRejected(new TypeError("A promise cannot be resolved with itself."));
      return;
    }
    if (value === null || (typeof value !== "object" && typeof value !== "function")) {
      this.#settleFulfilled(value);
      return;
    }
    let then;
    try {
      then = /** @type {any} */ (value).then;
    } catch (err) {
      this.#settleRejected(err);
      return;
    }
    if (typeof then !== "function") {
      this.#settleFulfilled(value);
      return;
    }
    this.#following = value;
    const native = value instanceof Promise;
    queueMicrotask(() => {
      if (this.#settled) return;
      let called = false;
      const onValue = (/** @type {unknown} */ v) => {
        if (called) return;
        called = true;
        this.#adopt(v);
      };
      const onReason = (/** @type {unknown} */ r) => {
        if (called) return;
        called = true;
        if (this.#cancelRequested && r instanceof CancelError) void this.#rejectCancelled();
        else this.#settleRejected(r);
      };
      try {
        // A native promise (ours included) is observed without creating a derived cancellable promise.
        if (native) {
          Promise.prototype.then.call(value, onValue, onReason);
        } else {
          then.call(value, onValue, onReason);
        }
      } catch (err) {
        onReason(err);
      }
    });
  }

  /**
   * Rejects a pending promise with a CancelError and runs the cancellation handlers once; a promise whose
   * work can only be stopped by asking first rejects once that is confirmed, and stays as it is if not.
   * @param {unknown} [cause]
   * @returns {Promise<void>} settles when cancellation handling has finished; never rejects
   */
  cancel(cause) {
    if (this.#cancelling) return this.#cancelling;
    if (this.#settled) return Promise.resolve();
    this.#cancelRequested = true;
    this.#cancelCause = cause;

    /** @type {Promise<void>[]} */
    const work = [];
    /** @type {Promise<boolean>[]} */
    const confirmations = [];
    const following = this.#following;
    for (const upstream of [this.#parent, following]) {
      if (upstream instanceof CancellablePromise) {
        work.push(upstream.cancel(cause));
        if (upstream.#confirming) confirmations.push(upstream.#confirming);
      } else if (isCancellable(upstream)) {
        work.push(cancelQuietly(upstream, cause));
      }
    }
    if (this.#producer) {
      const stopped = this.#producer.stop(cause);
      if (stopped !== true) confirmations.push(stopped);
    }
    if (confirmations.length === 0) {
      work.push(this.#rejectCancelled());
      this.#cancelling = Promise.all(work).then(() => undefined);
      return this.#cancelling;
    }
    // Resolves with whether this promise ended cancelled: the work may have ended first, with its outcome.
    const confirming = Promise.all(confirmations).then((results) => {
      const handled = results.includes(true) ? this.#rejectCancelled() : Promise.resolve();
      return handled.then(() => {
        if (this.#cancelled) return true;
        // Nothing stopped: the promise goes on to its own outcome, and a later cancel may ask again.
        this.#cancelRequested = false;
        this.#cancelling = null;
        this.#confirming = null;
        return false;
      });
    });
    this.#confirming = confirming;
    const cancelling = Promise.all([...work, confirming]).then(() => undefined);
    this.#cancelling = cancelling;
    return cancelling;
  }

  /** Settles a pending promise as cancelled and runs its oncancelled. @returns {Promise<void>} */
  #rejectCancelled() {
    if (this.#settled) return Promise.resolve();
    const cause = this.#cancelCause;
    this.#cancelled = true;
    this.#settleRejected(new CancelError("Promise cancelled.", { cause }));
    return this.#oncancelled ? this.#runOncancelled(this.#oncancelled, cause) : Promise.resolve();
  }

  /** @param {CancelHandler} callback @param {unknown} cause @returns {Promise<void>} */
  #runOncancelled(callback, cause) {
    let result;
    try {
      result = callback.call(this, cause);
    } catch (err) {
      Promise.reject(new CancelledRejectionError(this, err, "Unhandled exception in oncancelled callback."));
      return Promise.resolve();
    }
    return Promise.resolve(result).then(
      () => undefined,
      (err) => {
        Promise.reject(new CancelledRejectionError(this, err, "Unhandled rejection in oncancelled callback."));
      });
  }

  /**
   * Cancels this promise when the signal fires, with the signal's reason as cause.
   * @param {AbortSignal} signal
   */
  cancelOn(signal) {
    if (signal.aborted) {
      void this.cancel(signal.reason);
    } else {
      signal.addEventListener("abort", () => void this.cancel(signal.reason), { once: true });
    }
    return this;
  }

  /**
   * @template R1, R2
   * @param {((value: T) => R1 | PromiseLike<R1>) | null} [onfulfilled]
   * @param {((reason: any) => R2 | PromiseLike<R2>) | null} [onrejected]
   * @param {CancelHandler} [oncancelled] runs when the derived promise is cancelled
   * @returns {CancellablePromise<R1 | R2>}
   */
  then(onfulfilled, onrejected, oncancelled) {
    if (!(this instanceof CancellablePromise)) {
      throw new TypeError("CancellablePromise.prototype.then called on an incompatible receiver.");
    }
    /** @type {CancellablePromise<R1 | R2>} */
    const derived = new CancellablePromise((resolve, reject) => {
      // A handler of a derived promise that was cancelled meanwhile does not run.
      const run = (/** @type {any} */ handler, /** @type {unknown} */ input, /** @type {boolean} */ ok) => {
        if (derived.#settled) return;
        // The cancel this promise waits for took effect upstream: it is cancelled too, and its handler
        // does not run.
        if (!ok && derived.#cancelRequested && input instanceof CancelError) {
          void derived.#rejectCancelled();
          return;
        }
        if (typeof handler !== "function") {
          if (ok) resolve(/** @type {any} */ (input));
          else reject(input);
          return;
        }
        try {
          resolve(handler(input));
        } catch (err) {
          reject(err);
        }
      };
      Promise.prototype.then.call(this,
        (value) => run(onfulfilled, value, true),
        (reason) => run(onrejected, reason, false));
    }, oncancelled);
    derived.#parent = this;
    return derived;
  }

  /**
   * @template R
   * @param {((reason: any) => R | PromiseLike<R>) | null} [onrejected]
   * @param {CancelHandler} [oncancelled]
   * @returns {CancellablePromise<T | R>}
   */
  catch(onrejected, oncancelled) {
    return this.then(undefined, onrejected, oncancelled);
  }

  /**
   * @param {(() => void) | null} [onfinally]
   * @param {CancelHandler} [oncancelled]
   * @returns {CancellablePromise<T>}
   */
  finally(onfinally, oncancelled) {
    if (typeof onfinally !== "function") {
      return this.then(onfinally, onfinally, oncancelled);
    }
    return this.then(
      (value) => CancellablePromise.resolve(onfinally()).then(() => value),
      (reason) => CancellablePromise.resolve(onfinally()).then(() => {
        throw reason;
      }),
      oncancelled);
  }

  /**
   * @template V
   * @param {V} value
   * @returns {CancellablePromise<Awaited<V>>}
   */
  static resolve(value) {
    if (value instanceof CancellablePromise) return /** @type {any} */ (value);
    return new CancellablePromise((resolve) => resolve(/** @type {any} */ (value)));
  }

  /** @param {unknown} [reason] @returns {CancellablePromise<never>} */
  static reject(reason) {
    return new CancellablePromise((_, reject) => reject(reason));
  }

  /** An already cancelled promise. @param {unknown} [cause] @returns {CancellablePromise<never>} */
  static cancel(cause) {
    /** @type {CancellablePromise<never>} */
    const promise = new CancellablePromise(() => {});
    void promise.cancel(cause);
    return promise;
  }

  /**
   * A promise that is cancelled after a delay.
   * @param {number} milliseconds
   * @param {unknown} [cause]
   * @returns {CancellablePromise<never>}
   */
  static timeout(milliseconds, cause) {
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let timer;
    /** @type {CancellablePromise<never>} */
    const promise = new CancellablePromise(() => {}, () => clearTimeout(timer));
    timer = setTimeout(() => void promise.cancel(cause), milliseconds);
    return promise;
  }

  /**
   * A promise that resolves with the value after a delay.
   * @template V
   * @param {number} milliseconds
   * @param {V} [value]
   * @returns {CancellablePromise<V>}
   */
  static sleep(milliseconds, value) {
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let timer;
    return new CancellablePromise((resolve) => {
      timer = setTimeout(() => resolve(/** @type {V} */ (value)), milliseconds);
    }, () => clearTimeout(timer));
  }

  /**
   * A pending promise with its resolve and reject functions and a settable oncancelled.
   * @template V
   */
  static withResolvers() {
    /** @type {any} */
    let resolve;
    /** @type {any} */
    let reject;
    /** @type {CancellablePromise<V>} */
    const promise = new CancellablePromise((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return {
      promise,
      /** @type {(value?: V | PromiseLike<V>) => void} */
      resolve,
      /** @type {(reason?: unknown) => void} */
      reject,
      get oncancelled() {
        return promise.oncancelled;
      },
      set oncancelled(/** @type {CancelHandler | null} */ callback) {
        promise.oncancelled = callback;
      },
    };
  }

  /** @param {Iterable<unknown>} values */
  static all(values) {
    return combine(values, (list) => Promise.all(list));
  }

  /** @param {Iterable<unknown>} values */
  static allSettled(values) {
    return combine(values, (list) => Promise.allSettled(list));
  }

  /** @param {Iterable<unknown>} values */
  static any(values) {
    return combine(values, (list) => Promise.any(list));
  }

  /** @param {Iterable<unknown>} values */
  static race(values) {
    return combine(values, (list) => Promise.race(list));
  }
}

// await and Promise.resolve take a promise whose constructor is Promise as it is and follow it directly; any other they follow through its then(), which for this class makes a derived
// cancellable promise that nothing can reach, kept until the promise settles. Naming Promise as the
// constructor spares each awaited binding call that second promise; instanceof still tells a cancellable
// promise apart, then() still makes cancellable derived promises, and the derived promises of the inherited
// machinery (Promise.all, ...) are plain promises as before.
Object.defineProperty(CancellablePromise.prototype, "constructor", {
  value: Promise,
  writable: true,
  configurable: true,
});

/**
 * A pending promise that its producer settles with settleCancellable and, when it is cancelled, asks to stop.
 * @template T
 * @param {Producer} producer
 * @returns {CancellablePromise<T>}
 */
export function producedCancellable(producer) {
  /** @type {CancellablePromise<T>} */
  const promise = new CancellablePromise(producerSettles);
  setProducer(promise, producer);
  return promise;
}

/**
 * Settles a promise made by producedCancellable with its value (ok) or reason; nothing when it has settled.
 * The value is taken as it is, never followed as a thenable.
 * @param {CancellablePromise<any>} promise
 * @param {boolean} ok
 * @param {unknown} value
 */
export function settleCancellable(promise, ok, value) {
  settle(promise, ok, value);
}

/**
 * Combines the inputs with a native combinator; cancelling the result cancels every cancellable input.
 * @param {Iterable<unknown>} values
 * @param {(list: unknown[]) => Promise<any>} combinator
 * @returns {CancellablePromise<any>}
 */
function combine(values, combinator) {
  /** @type {unknown[]} */
  let list;
  try {
    list = [...values];
  } catch (err) {
    return CancellablePromise.reject(err);
  }
  return new CancellablePromise((resolve, reject) => {
    combinator(list).then(resolve, reject);
  }, (cause) => Promise.all(list.filter(isCancellable).map((p) => cancelQuietly(p, cause))));
}
