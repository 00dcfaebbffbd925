var __defProp = Object.defineProperty;
var __export = (target, all) => {
  for (var name in all)
    __defProp(target, name, { get: all[name], enumerable: true });
};

// src/api.js
var api_exports = {};
__export(api_exports, {
  Android: () => android_exports,
  Application: () => application_exports,
  Browser: () => browser_exports,
  Call: () => calls_exports,
  CancelError: () => CancelError,
  CancellablePromise: () => CancellablePromise,
  CancelledRejectionError: () => CancelledRejectionError,
  Clipboard: () => clipboard_exports,
  Create: () => create_exports,
  Dialogs: () => dialogs_exports,
  Events: () => events_exports,
  Flags: () => flags_exports,
  IOS: () => ios_exports,
  Screens: () => screens_exports,
  System: () => system_exports,
  TML: () => tml_exports,
  Updater: () => updater_exports,
  Window: () => Window,
  clientId: () => clientId,
  getTransport: () => getTransport,
  loadOptionalScript: () => loadOptionalScript,
  objectNames: () => objectNames,
  setTransport: () => setTransport
});

// src/application.js
var application_exports = {};
__export(application_exports, {
  Hide: () => Hide,
  Quit: () => Quit,
  Show: () => Show
});

// src/nanoid.js
var alphabet = "useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict";
var symbols = [];
function nanoid(size = 21) {
  symbols.length = size;
  for (let i = 0; i < size; i++) {
    symbols[i] = alphabet[Math.random() * 64 | 0];
  }
  return symbols.join("");
}

// src/numbers.js
var objectNames = Object.freeze({
  Call: 0,
  Clipboard: 1,
  Application: 2,
  Events: 3,
  ContextMenu: 4,
  Dialog: 5,
  Window: 6,
  Screens: 7,
  System: 8,
  Browser: 9,
  CancelCall: 10,
  IOS: 11,
  Android: 12
});
var CallMethods = Object.freeze({ CallBinding: 0 });
var CancelCallMethods = Object.freeze({ Cancel: 0 });
var ApplicationMethods = Object.freeze({ Hide: 0, Show: 1, Quit: 2 });
var BrowserMethods = Object.freeze({ OpenURL: 0 });
var ClipboardMethods = Object.freeze({ SetText: 0, Text: 1 });
var ContextMenuMethods = Object.freeze({ Open: 0 });
var DialogMethods = Object.freeze({
  Info: 0,
  Warning: 1,
  Error: 2,
  Question: 3,
  OpenFile: 4,
  SaveFile: 5
});
var EventsMethods = Object.freeze({ Emit: 0 });
var ScreensMethods = Object.freeze({
  GetAll: 0,
  GetPrimary: 1,
  GetCurrent: 2,
  GetByID: 3,
  GetByIndex: 4
});
var SystemMethods = Object.freeze({ IsDarkMode: 0, Environment: 1, Capabilities: 2 });
var IOSMethods = Object.freeze({ "Haptics.Impact": 0, "Device.Info": 1 });
var AndroidMethods = Object.freeze({ "Haptics.Vibrate": 0, "Device.Info": 1, "Toast.Show": 2 });
var WindowMethods = Object.freeze({
  Position: 0,
  Center: 1,
  Close: 2,
  DisableSizeConstraints: 3,
  EnableSizeConstraints: 4,
  Focus: 5,
  ForceReload: 6,
  Fullscreen: 7,
  GetScreen: 8,
  GetZoom: 9,
  Height: 10,
  Hide: 11,
  IsFocused: 12,
  IsFullscreen: 13,
  IsMaximised: 14,
  IsMinimised: 15,
  Maximise: 16,
  Minimise: 17,
  Name: 18,
  OpenDevTools: 19,
  RelativePosition: 20,
  Reload: 21,
  Resizable: 22,
  Restore: 23,
  SetPosition: 24,
  SetAlwaysOnTop: 25,
  SetBackgroundColour: 26,
  SetFrameless: 27,
  SetFullscreenButtonEnabled: 28,
  SetMaxSize: 29,
  SetMinSize: 30,
  SetRelativePosition: 31,
  SetResizable: 32,
  SetSize: 33,
  SetTitle: 34,
  SetZoom: 35,
  Show: 36,
  Size: 37,
  ToggleFullscreen: 38,
  ToggleMaximise: 39,
  ToggleFrameless: 40,
  UnFullscreen: 41,
  UnMaximise: 42,
  UnMinimise: 43,
  Width: 44,
  Zoom: 45,
  ZoomIn: 46,
  ZoomOut: 47,
  ZoomReset: 48,
  SnapAssist: 49,
  FilesDropped: 50,
  Print: 51,
  SetScreen: 52
});

// src/caller.js
var CHUNK_THRESHOLD = 512 * 1024;
var CHUNK_SIZE = 512 * 1024;
var RUNTIME_PATH = "/tolvy/runtime";
var CHUNK_PIECE_TIMEOUT_MS = 3e4;
var clientId = nanoid();
var customTransport = null;
function setTransport(transport) {
  customTransport = transport;
}
function getTransport() {
  return customTransport;
}
var headersByWindow = /* @__PURE__ */ new Map();
function headersFor(windowName) {
  let headers = headersByWindow.get(windowName);
  if (headers === void 0) {
    headers = { "x-tolvy-client-id": clientId, "Content-Type": "application/json" };
    if (windowName) headers["x-tolvy-window-name"] = windowName;
    headersByWindow.set(windowName, Object.freeze(headers));
  }
  return headers;
}
function newRuntimeCaller(object, windowName = "") {
  return (method, args = null) => new Promise((resolve, reject) => {
    sendRuntimeCall(object, method, windowName, args, { resolve, reject, cancelled: false, sent: false, stopPiece: null });
  });
}
var runtimeURL = "";
function sendRuntimeCall(object, method, windowName, args, request) {
  const reject = (err) => request.reject(err);
  try {
    if (customTransport) {
      request.sent = true;
      Promise.resolve(customTransport.call(object, method, windowName, args)).then((value) => request.resolve(value), reject);
      return;
    }
    const url = runtimeURL || (runtimeURL = window.location.origin + RUNTIME_PATH);
    const body = { object, method };
    if (args !== null && args !== void 0) {
      body.args = args;
    }
    const headers = headersFor(windowName);
    const text = JSON.stringify(body);
    const read = (response) => readReply(response, request);
    if (text.length > CHUNK_THRESHOLD) {
      sendChunked(url, headers, text, request).then(read, reject);
      return;
    }
    request.sent = true;
    fetch(url, { method: "POST", headers, body: text }).then(read, reject);
  } catch (err) {
    reject(err);
  }
}
function readReply(response, request) {
  const reject = (err) => request.reject(err);
  if (!response.ok) {
    response.text().then((text) => request.reject(new Error(text)), reject);
  } else if ((response.headers.get("Content-Type") ?? "").includes("application/json")) {
    response.json().then((value) => request.resolve(value), reject);
  } else {
    response.text().then((text) => request.resolve(text), reject);
  }
}
function planChunks(byteLength) {
  const total = Math.ceil(byteLength / CHUNK_SIZE);
  const pieces = [];
  for (let index = 0; index < total; index++) {
    const start2 = index * CHUNK_SIZE;
    pieces.push({ index, start: start2, end: Math.min(start2 + CHUNK_SIZE, byteLength) });
  }
  return pieces;
}
async function sendChunked(url, headers, text, control) {
  const bytes = new TextEncoder().encode(text);
  const pieces = planChunks(bytes.length);
  const chunkId = nanoid();
  const total = String(pieces.length);
  for (const piece of pieces) {
    if (control.cancelled) throw new Error("chunked call cancelled");
    const last = piece.index === pieces.length - 1;
    const init = {
      method: "POST",
      headers: {
        ...headers,
        "x-tolvy-chunk-id": chunkId,
        "x-tolvy-chunk-index": String(piece.index),
        "x-tolvy-chunk-total": total
      },
      body: bytes.subarray(piece.start, piece.end)
    };
    if (last) control.sent = true;
    const response = last ? await fetch(url, init) : await fetchWithin(url, init, CHUNK_PIECE_TIMEOUT_MS, piece.index, total, control);
    if (!response.ok) {
      throw new Error(await response.text());
    }
    const missing = response.headers.get("x-tolvy-chunks-missing");
    if (last) {
      if (missing !== null) {
        throw new Error(`chunked call did not run: ${missing} of ${total} pieces missing`);
      }
      return response;
    }
  }
  throw new Error("chunked call without pieces");
}
async function fetchWithin(url, init, ms, index, total, control) {
  const controller2 = new AbortController();
  let expire = () => {
  };
  const expired = new Promise((_, reject) => {
    expire = reject;
  });
  const stopped = new Error("chunked call cancelled");
  control.stopPiece = () => {
    controller2.abort(stopped);
    expire(stopped);
  };
  const timer = setTimeout(() => {
    const err = new Error(`chunked call stopped: piece ${index} of ${total} got no reply within ${ms} ms`);
    controller2.abort(err);
    expire(err);
  }, ms);
  try {
    return (
      /** @type {Response} */
      await Promise.race([fetch(url, { ...init, signal: controller2.signal }), expired])
    );
  } finally {
    clearTimeout(timer);
    control.stopPiece = null;
  }
}

// src/application.js
var call = newRuntimeCaller(objectNames.Application);
var Hide = () => call(ApplicationMethods.Hide);
var Show = () => call(ApplicationMethods.Show);
var Quit = () => call(ApplicationMethods.Quit);

// src/browser.js
var browser_exports = {};
__export(browser_exports, {
  OpenURL: () => OpenURL
});
var call2 = newRuntimeCaller(objectNames.Browser);
var OpenURL = (url) => call2(BrowserMethods.OpenURL, { url: url.toString() });

// src/calls.js
var calls_exports = {};
__export(calls_exports, {
  ByID: () => ByID,
  ByName: () => ByName,
  Call: () => Call,
  RuntimeError: () => RuntimeError
});

// src/cancellable.js
var CancelError = class extends Error {
  /** @param {string} [message] @param {ErrorOptions} [options] */
  constructor(message, options) {
    super(message, options);
    this.name = "CancelError";
  }
};
var CancelledRejectionError = class extends Error {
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
};
function isCancellable(value) {
  return value !== null && (typeof value === "object" || typeof value === "function") && typeof /** @type {any} */
  value.cancel === "function";
}
function cancelQuietly(target, cause) {
  try {
    return Promise.resolve(target.cancel(cause)).then(() => void 0, () => void 0);
  } catch {
    return Promise.resolve();
  }
}
var capturedFulfil;
var capturedReject;
function capture(fulfil, reject) {
  capturedFulfil = fulfil;
  capturedReject = reject;
}
function producerSettles() {
}
var setProducer;
var settle;
var CancellablePromise = class _CancellablePromise extends Promise {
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
  #settled = false;
  // resolved with a final value, rejected or cancelled
  #locked = false;
  // resolve or reject was called (possibly with a thenable still pending)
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
  #cancelRequested = false;
  // a cancel waits for its confirmation
  #cancelled = false;
  // settled by a cancel
  /** @type {unknown} */
  #cancelCause = void 0;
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
    const resolveOnce = (value) => {
      if (this.#locked) return;
      this.#locked = true;
      this.#adopt(value);
    };
    const rejectOnce = (reason) => {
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
    if (value === null || typeof value !== "object" && typeof value !== "function") {
      this.#settleFulfilled(value);
      return;
    }
    let then;
    try {
      then = /** @type {any} */
      value.then;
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
      const onValue = (v) => {
        if (called) return;
        called = true;
        this.#adopt(v);
      };
      const onReason = (r) => {
        if (called) return;
        called = true;
        if (this.#cancelRequested && r instanceof CancelError) void this.#rejectCancelled();
        else this.#settleRejected(r);
      };
      try {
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
    const work = [];
    const confirmations = [];
    const following = this.#following;
    for (const upstream of [this.#parent, following]) {
      if (upstream instanceof _CancellablePromise) {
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
      this.#cancelling = Promise.all(work).then(() => void 0);
      return this.#cancelling;
    }
    const confirming = Promise.all(confirmations).then((results) => {
      const handled = results.includes(true) ? this.#rejectCancelled() : Promise.resolve();
      return handled.then(() => {
        if (this.#cancelled) return true;
        this.#cancelRequested = false;
        this.#cancelling = null;
        this.#confirming = null;
        return false;
      });
    });
    this.#confirming = confirming;
    const cancelling = Promise.all([...work, confirming]).then(() => void 0);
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
      () => void 0,
      (err) => {
        Promise.reject(new CancelledRejectionError(this, err, "Unhandled rejection in oncancelled callback."));
      }
    );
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
    if (!(this instanceof _CancellablePromise)) {
      throw new TypeError("CancellablePromise.prototype.then called on an incompatible receiver.");
    }
    const derived = new _CancellablePromise((resolve, reject) => {
      const run2 = (handler, input, ok) => {
        if (derived.#settled) return;
        if (!ok && derived.#cancelRequested && input instanceof CancelError) {
          void derived.#rejectCancelled();
          return;
        }
        if (typeof handler !== "function") {
          if (ok) resolve(
            /** @type {any} */
            input
          );
          else reject(input);
          return;
        }
        try {
          resolve(handler(input));
        } catch (err) {
          reject(err);
        }
      };
      Promise.prototype.then.call(
        this,
        (value) => run2(onfulfilled, value, true),
        (reason) => run2(onrejected, reason, false)
      );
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
    return this.then(void 0, onrejected, oncancelled);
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
      (value) => _CancellablePromise.resolve(onfinally()).then(() => value),
      (reason) => _CancellablePromise.resolve(onfinally()).then(() => {
        throw reason;
      }),
      oncancelled
    );
  }
  /**
   * @template V
   * @param {V} value
   * @returns {CancellablePromise<Awaited<V>>}
   */
  static resolve(value) {
    if (value instanceof _CancellablePromise) return (
      /** @type {any} */
      value
    );
    return new _CancellablePromise((resolve) => resolve(
      /** @type {any} */
      value
    ));
  }
  /** @param {unknown} [reason] @returns {CancellablePromise<never>} */
  static reject(reason) {
    return new _CancellablePromise((_, reject) => reject(reason));
  }
  /** An already cancelled promise. @param {unknown} [cause] @returns {CancellablePromise<never>} */
  static cancel(cause) {
    const promise = new _CancellablePromise(() => {
    });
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
    let timer;
    const promise = new _CancellablePromise(() => {
    }, () => clearTimeout(timer));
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
    let timer;
    return new _CancellablePromise((resolve) => {
      timer = setTimeout(() => resolve(
        /** @type {V} */
        value
      ), milliseconds);
    }, () => clearTimeout(timer));
  }
  /**
   * A pending promise with its resolve and reject functions and a settable oncancelled.
   * @template V
   */
  static withResolvers() {
    let resolve;
    let reject;
    const promise = new _CancellablePromise((res, rej) => {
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
      set oncancelled(callback) {
        promise.oncancelled = callback;
      }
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
};
Object.defineProperty(CancellablePromise.prototype, "constructor", {
  value: Promise,
  writable: true,
  configurable: true
});
function producedCancellable(producer) {
  const promise = new CancellablePromise(producerSettles);
  setProducer(promise, producer);
  return promise;
}
function settleCancellable(promise, ok, value) {
  settle(promise, ok, value);
}
function combine(values, combinator) {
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

// src/calls.js
var cancelCall = newRuntimeCaller(objectNames.CancelCall);
var RuntimeError = class extends Error {
  /** @param {string} [message] @param {ErrorOptions} [options] */
  constructor(message, options) {
    super(message, options);
    this.name = "RuntimeError";
  }
};
var errorKinds = (
  /** @type {Record<string, ErrorConstructor>} */
  {
    TypeError,
    ReferenceError,
    RuntimeError
  }
);
var pendingCalls = /* @__PURE__ */ new Set();
function newCallID() {
  let id;
  do {
    id = nanoid();
  } while (pendingCalls.has(id));
  return id;
}
function toCallError(err) {
  if (!(err instanceof Error)) return err;
  let parsed;
  try {
    parsed = JSON.parse(err.message);
  } catch {
    return err;
  }
  if (parsed === null || typeof parsed !== "object" || typeof parsed.message !== "string" || !Object.hasOwn(errorKinds, parsed.kind)) {
    return err;
  }
  const Kind = errorKinds[parsed.kind];
  return "cause" in parsed ? new Kind(parsed.message, { cause: parsed.cause }) : new Kind(parsed.message);
}
function Call(options) {
  const id = newCallID();
  const args = { "call-id": id, ...options };
  args["call-id"] = id;
  return startCall(id, args);
}
function startCall(id, args) {
  pendingCalls.add(id);
  const call11 = new BindingCall(id, args);
  if (toSend.push(call11) === 1) queueMicrotask(sendQueued);
  return call11.promise;
}
var toSend = [];
function sendQueued() {
  for (let i = 0; i < toSend.length; i++) toSend[i].send();
  toSend.length = 0;
}
var BindingCall = class {
  /** @param {string} id @param {object} args */
  constructor(id, args) {
    this.id = id;
    this.args = args;
    this.cancelled = false;
    this.sent = false;
    this.stopPiece = null;
    this.asking = false;
    this.held = null;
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
    this.asking = true;
    return cancelCall(CancelCallMethods.Cancel, { "call-id": this.id }).then(() => {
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
};
function ByName(methodName, ...args) {
  const id = newCallID();
  return startCall(id, { "call-id": id, methodName, args });
}
function ByID(methodID, ...args) {
  const id = newCallID();
  return startCall(id, { "call-id": id, methodID, args });
}

// src/clipboard.js
var clipboard_exports = {};
__export(clipboard_exports, {
  SetText: () => SetText,
  Text: () => Text
});
var call3 = newRuntimeCaller(objectNames.Clipboard);
var SetText = (text) => call3(ClipboardMethods.SetText, { text });
var Text = () => call3(ClipboardMethods.Text);

// src/create.js
var create_exports = {};
__export(create_exports, {
  Any: () => Any,
  Array: () => ArrayOf,
  ByteSlice: () => ByteSlice,
  Events: () => Events,
  Map: () => MapOf,
  Nullable: () => Nullable,
  Struct: () => Struct
});
function Any(source) {
  return source;
}
function ByteSlice(source) {
  return source == null ? "" : source;
}
function ArrayOf(element) {
  if (element === Any) {
    return (source) => source == null ? [] : source;
  }
  return (source) => {
    if (source == null) return [];
    for (let i = 0; i < source.length; i++) {
      source[i] = element(source[i]);
    }
    return source;
  };
}
function MapOf(key, value) {
  if (value === Any) {
    return (source) => source == null ? {} : source;
  }
  return (source) => {
    if (source == null) return {};
    for (const name of Object.keys(source)) {
      source[name] = value(source[name]);
    }
    return source;
  };
}
function Nullable(element) {
  if (element === Any) return Any;
  return (source) => source == null ? null : element(source);
}
function Struct(fields) {
  return (source) => {
    if (source === null || typeof source !== "object") return source;
    for (const name of Object.keys(fields)) {
      if (name in source) {
        source[name] = fields[name](source[name]);
      }
    }
    return source;
  };
}
var Events = {};

// src/dialogs.js
var dialogs_exports = {};
__export(dialogs_exports, {
  Error: () => Error2,
  Info: () => Info,
  OpenFile: () => OpenFile,
  Question: () => Question,
  SaveFile: () => SaveFile,
  Warning: () => Warning
});
var call4 = newRuntimeCaller(objectNames.Dialog);
function dialog(method) {
  return (options = {}) => call4(method, options);
}
var Info = dialog(DialogMethods.Info);
var Warning = dialog(DialogMethods.Warning);
var Error2 = dialog(DialogMethods.Error);
var Question = dialog(DialogMethods.Question);
var OpenFile = dialog(DialogMethods.OpenFile);
var SaveFile = dialog(DialogMethods.SaveFile);

// src/events.js
var events_exports = {};
__export(events_exports, {
  Emit: () => Emit,
  Off: () => Off,
  OffAll: () => OffAll,
  On: () => On,
  OnMultiple: () => OnMultiple,
  Once: () => Once,
  Types: () => Types
});

// src/listeners.js
var TolvyEvent = class {
  /**
   * @param {string} name
   * @param {unknown} [data]
   */
  constructor(name, data = null) {
    this.name = name;
    this.data = data;
  }
};
var Listener = class {
  /**
   * @param {string} eventName
   * @param {(event: TolvyEvent) => void} callback
   * @param {number} maxCallbacks the number of calls before the listener expires; -1 is unlimited
   */
  constructor(eventName, callback, maxCallbacks) {
    this.eventName = eventName;
    this.callback = callback;
    this.maxCallbacks = maxCallbacks;
  }
  get expired() {
    return this.maxCallbacks === 0;
  }
  /** Calls the callback; a failure is logged so that the other listeners still run. @param {TolvyEvent} event */
  dispatch(event) {
    if (this.expired) return;
    if (this.maxCallbacks > 0) this.maxCallbacks--;
    try {
      this.callback(event);
    } catch (err) {
      console.error(err);
    }
  }
};
var listeners = /* @__PURE__ */ new Map();
function keepListeners(eventName, keep) {
  const list = listeners.get(eventName);
  if (!list) return;
  const remaining = list.filter(keep);
  if (remaining.length === 0) listeners.delete(eventName);
  else listeners.set(eventName, remaining);
}
function OnMultiple(eventName, callback, maxCallbacks) {
  const listener = new Listener(eventName, callback, maxCallbacks > 0 ? Math.ceil(maxCallbacks) : -1);
  const list = listeners.get(eventName) ?? [];
  list.push(listener);
  listeners.set(eventName, list);
  return () => keepListeners(eventName, (l) => l !== listener);
}
function On(eventName, callback) {
  return OnMultiple(eventName, callback, -1);
}
function Once(eventName, callback) {
  return OnMultiple(eventName, callback, 1);
}
function Off(...eventNames) {
  for (const name of eventNames) listeners.delete(name);
}
function OffAll() {
  listeners.clear();
}
function dispatchTolvyEvent(event) {
  if (!event) return;
  const list = listeners.get(event.name);
  if (!list) return;
  let data = event.data === void 0 ? null : event.data;
  const convert = Object.hasOwn(Events, event.name) ? Events[event.name] : void 0;
  if (convert) {
    try {
      data = convert(data);
    } catch (err) {
      console.error(`Unable to convert the data of event '${event.name}':`, err);
      return;
    }
  }
  const record = new TolvyEvent(event.name, data);
  if (event.sender != null) record.sender = event.sender;
  for (const listener of list.slice()) listener.dispatch(record);
  if (listeners.get(event.name)?.some((l) => l.expired)) keepListeners(event.name, (l) => !l.expired);
}

// src/event_types.js
function group(prefix, names) {
  return Object.freeze(Object.fromEntries(names.map((name) => [name, `${prefix}:${name}`])));
}
var Types = Object.freeze({
  Windows: group("windows", [
    "APMPowerSettingChange",
    "APMPowerStatusChange",
    "APMResumeAutomatic",
    "APMResumeSuspend",
    "APMSuspend",
    "ApplicationStarted",
    "SystemThemeChanged",
    "WebViewNavigationCompleted",
    "WindowActive",
    "WindowBackgroundErase",
    "WindowClickActive",
    "WindowClosing",
    "WindowDidMove",
    "WindowDidResize",
    "WindowDPIChanged",
    "WindowDragDrop",
    "WindowDragEnter",
    "WindowDragLeave",
    "WindowDragOver",
    "WindowEndMove",
    "WindowEndResize",
    "WindowFullscreen",
    "WindowHide",
    "WindowInactive",
    "WindowKeyDown",
    "WindowKeyUp",
    "WindowKillFocus",
    "WindowNonClientHit",
    "WindowNonClientMouseDown",
    "WindowNonClientMouseLeave",
    "WindowNonClientMouseMove",
    "WindowNonClientMouseUp",
    "WindowPaint",
    "WindowRestore",
    "WindowSetFocus",
    "WindowShow",
    "WindowStartMove",
    "WindowStartResize",
    "WindowUnFullscreen",
    "WindowZOrderChanged",
    "WindowMinimise",
    "WindowUnMinimise",
    "WindowMaximise",
    "WindowUnMaximise"
  ]),
  Mac: group("mac", [
    "ApplicationDidBecomeActive",
    "ApplicationDidChangeBackingProperties",
    "ApplicationDidChangeEffectiveAppearance",
    "ApplicationDidChangeIcon",
    "ApplicationDidChangeOcclusionState",
    "ApplicationDidChangeScreenParameters",
    "ApplicationDidChangeStatusBarFrame",
    "ApplicationDidChangeStatusBarOrientation",
    "ApplicationDidChangeTheme",
    "ApplicationDidFinishLaunching",
    "ApplicationDidHide",
    "ApplicationDidResignActive",
    "ApplicationDidUnhide",
    "ApplicationDidUpdate",
    "ApplicationDidWake",
    "ApplicationScreensDidSleep",
    "ApplicationScreensDidWake",
    "ApplicationShouldHandleReopen",
    "ApplicationWillBecomeActive",
    "ApplicationWillFinishLaunching",
    "ApplicationWillHide",
    "ApplicationWillResignActive",
    "ApplicationWillSleep",
    "ApplicationWillTerminate",
    "ApplicationWillUnhide",
    "ApplicationWillUpdate",
    "MenuDidAddItem",
    "MenuDidBeginTracking",
    "MenuDidClose",
    "MenuDidDisplayItem",
    "MenuDidEndTracking",
    "MenuDidHighlightItem",
    "MenuDidOpen",
    "MenuDidPopUp",
    "MenuDidRemoveItem",
    "MenuDidSendAction",
    "MenuDidSendActionToItem",
    "MenuDidUpdate",
    "MenuWillAddItem",
    "MenuWillBeginTracking",
    "MenuWillDisplayItem",
    "MenuWillEndTracking",
    "MenuWillHighlightItem",
    "MenuWillOpen",
    "MenuWillPopUp",
    "MenuWillRemoveItem",
    "MenuWillSendAction",
    "MenuWillSendActionToItem",
    "MenuWillUpdate",
    "WebViewDidCommitNavigation",
    "WebViewDidFinishNavigation",
    "WebViewDidReceiveServerRedirectForProvisionalNavigation",
    "WebViewDidStartProvisionalNavigation",
    "WindowDidBecomeKey",
    "WindowDidBecomeMain",
    "WindowDidBeginSheet",
    "WindowDidChangeAlpha",
    "WindowDidChangeBackingLocation",
    "WindowDidChangeBackingProperties",
    "WindowDidChangeCollectionBehavior",
    "WindowDidChangeEffectiveAppearance",
    "WindowDidChangeOcclusionState",
    "WindowDidChangeOrderingMode",
    "WindowDidChangeScreen",
    "WindowDidChangeScreenParameters",
    "WindowDidChangeScreenProfile",
    "WindowDidChangeScreenSpace",
    "WindowDidChangeScreenSpaceProperties",
    "WindowDidChangeSharingType",
    "WindowDidChangeSpace",
    "WindowDidChangeSpaceOrderingMode",
    "WindowDidChangeTitle",
    "WindowDidChangeToolbar",
    "WindowDidDeminiaturize",
    "WindowDidEndSheet",
    "WindowDidEnterFullScreen",
    "WindowDidEnterVersionBrowser",
    "WindowDidExitFullScreen",
    "WindowDidExitVersionBrowser",
    "WindowDidExpose",
    "WindowDidFocus",
    "WindowDidMiniaturize",
    "WindowDidMove",
    "WindowDidOrderOffScreen",
    "WindowDidOrderOnScreen",
    "WindowDidResignKey",
    "WindowDidResignMain",
    "WindowDidResize",
    "WindowDidUpdate",
    "WindowDidUpdateAlpha",
    "WindowDidUpdateCollectionBehavior",
    "WindowDidUpdateCollectionProperties",
    "WindowDidUpdateShadow",
    "WindowDidUpdateTitle",
    "WindowDidUpdateToolbar",
    "WindowDidZoom",
    "WindowFileDraggingEntered",
    "WindowFileDraggingExited",
    "WindowFileDraggingPerformed",
    "WindowHide",
    "WindowMaximise",
    "WindowUnMaximise",
    "WindowMinimise",
    "WindowUnMinimise",
    "WindowShouldClose",
    "WindowShow",
    "WindowWillBecomeKey",
    "WindowWillBecomeMain",
    "WindowWillBeginSheet",
    "WindowWillChangeOrderingMode",
    "WindowWillClose",
    "WindowWillDeminiaturize",
    "WindowWillEnterFullScreen",
    "WindowWillEnterVersionBrowser",
    "WindowWillExitFullScreen",
    "WindowWillExitVersionBrowser",
    "WindowWillFocus",
    "WindowWillMiniaturize",
    "WindowWillMove",
    "WindowWillOrderOffScreen",
    "WindowWillOrderOnScreen",
    "WindowWillResignMain",
    "WindowWillResize",
    "WindowWillUnfocus",
    "WindowWillUpdate",
    "WindowWillUpdateAlpha",
    "WindowWillUpdateCollectionBehavior",
    "WindowWillUpdateCollectionProperties",
    "WindowWillUpdateShadow",
    "WindowWillUpdateTitle",
    "WindowWillUpdateToolbar",
    "WindowWillUpdateVisibility",
    "WindowWillUseStandardFrame",
    "WindowZoomIn",
    "WindowZoomOut",
    "WindowZoomReset"
  ]),
  Linux: group("linux", [
    "ApplicationStartup",
    "SystemDidWake",
    "SystemThemeChanged",
    "SystemWillSleep",
    "WindowDeleteEvent",
    "WindowDidMove",
    "WindowDidResize",
    "WindowFocusIn",
    "WindowFocusOut",
    "WindowLoadStarted",
    "WindowLoadRedirected",
    "WindowLoadCommitted",
    "WindowLoadFinished"
  ]),
  iOS: group("ios", [
    "ApplicationDidBecomeActive",
    "ApplicationDidEnterBackground",
    "ApplicationDidFinishLaunching",
    "ApplicationDidReceiveMemoryWarning",
    "ApplicationWillEnterForeground",
    "ApplicationWillResignActive",
    "ApplicationWillTerminate",
    "WindowDidLoad",
    "WindowWillAppear",
    "WindowDidAppear",
    "WindowWillDisappear",
    "WindowDidDisappear",
    "WindowSafeAreaInsetsChanged",
    "WindowOrientationChanged",
    "WindowTouchBegan",
    "WindowTouchMoved",
    "WindowTouchEnded",
    "WindowTouchCancelled",
    "WebViewDidStartNavigation",
    "WebViewDidFinishNavigation",
    "WebViewDidFailNavigation",
    "WebViewDecidePolicyForNavigationAction",
    "BatteryChanged",
    "NetworkChanged",
    "ThemeChanged",
    "ScreenLocked",
    "ScreenUnlocked"
  ]),
  Android: group("android", [
    "ActivityCreated",
    "ActivityStarted",
    "ActivityResumed",
    "ActivityPaused",
    "ActivityStopped",
    "ActivityDestroyed",
    "ApplicationLowMemory",
    "WebViewPageStarted",
    "WebViewPageFinished",
    "BatteryChanged",
    "NetworkChanged",
    "ThemeChanged",
    "ScreenLocked",
    "ScreenUnlocked"
  ]),
  Common: group("common", [
    "ApplicationOpenedWithFile",
    "ApplicationStarted",
    "ApplicationLaunchedWithUrl",
    "ThemeChanged",
    "SystemDidWake",
    "SystemWillSleep",
    "WindowClosing",
    "WindowDidMove",
    "WindowDidResize",
    "WindowDPIChanged",
    "WindowFilesDropped",
    "WindowFocus",
    "WindowFullscreen",
    "WindowHide",
    "WindowLostFocus",
    "WindowMaximise",
    "WindowMinimise",
    "WindowToggleFrameless",
    "WindowRestore",
    "WindowRuntimeReady",
    "WindowShow",
    "WindowUnFullscreen",
    "WindowUnMaximise",
    "WindowUnMinimise",
    "WindowZoom",
    "WindowZoomIn",
    "WindowZoomOut",
    "WindowZoomReset",
    "BatteryChanged",
    "NetworkChanged",
    "ScreenLocked",
    "ScreenUnlocked",
    "LowMemory"
  ])
});

// src/events.js
var call5 = newRuntimeCaller(objectNames.Events);
function Emit(name, data) {
  return call5(EventsMethods.Emit, { name, data: data === void 0 ? null : data });
}

// src/flags.js
var flags_exports = {};
__export(flags_exports, {
  GetFlag: () => GetFlag
});
function GetFlag(key) {
  try {
    return window._tolvy.flags[key];
  } catch (err) {
    throw new Error(`Unable to retrieve flag '${key}': ${err}`, { cause: err });
  }
}

// src/ios.js
var ios_exports = {};
__export(ios_exports, {
  Device: () => Device,
  Haptics: () => Haptics
});
var call6 = newRuntimeCaller(objectNames.IOS);
var Haptics = Object.freeze({
  /** @param {string} [style] */
  Impact: (style = "medium") => call6(IOSMethods["Haptics.Impact"], { style })
});
var Device = Object.freeze({
  Info: () => call6(IOSMethods["Device.Info"])
});

// src/android.js
var android_exports = {};
__export(android_exports, {
  Device: () => Device2,
  Haptics: () => Haptics2,
  Toast: () => Toast
});
var call7 = newRuntimeCaller(objectNames.Android);
var Haptics2 = Object.freeze({
  /** @param {number} [duration] milliseconds */
  Vibrate: (duration = 100) => call7(AndroidMethods["Haptics.Vibrate"], { duration })
});
var Device2 = Object.freeze({
  Info: () => call7(AndroidMethods["Device.Info"])
});
var Toast = Object.freeze({
  /** @param {string} message */
  Show: (message) => call7(AndroidMethods["Toast.Show"], { message })
});

// src/screens.js
var screens_exports = {};
__export(screens_exports, {
  GetAll: () => GetAll,
  GetByID: () => GetByID,
  GetByIndex: () => GetByIndex,
  GetCurrent: () => GetCurrent,
  GetPrimary: () => GetPrimary
});
var call8 = newRuntimeCaller(objectNames.Screens);
var GetAll = () => call8(ScreensMethods.GetAll);
var GetPrimary = () => call8(ScreensMethods.GetPrimary);
var GetCurrent = () => call8(ScreensMethods.GetCurrent);
var GetByID = (id) => call8(ScreensMethods.GetByID, { id });
var GetByIndex = (index) => call8(ScreensMethods.GetByIndex, { index });

// src/system.js
var system_exports = {};
__export(system_exports, {
  Capabilities: () => Capabilities,
  Environment: () => Environment,
  IsAMD64: () => IsAMD64,
  IsARM: () => IsARM,
  IsARM64: () => IsARM64,
  IsAndroid: () => IsAndroid,
  IsDarkMode: () => IsDarkMode,
  IsDebug: () => IsDebug,
  IsDesktop: () => IsDesktop,
  IsIOS: () => IsIOS,
  IsLinux: () => IsLinux,
  IsMac: () => IsMac,
  IsMobile: () => IsMobile,
  IsWindows: () => IsWindows,
  invoke: () => invoke
});

// src/channel.js
var channel = () => {
};
function findMessageChannel(win) {
  const webview = win.chrome?.webview;
  if (typeof webview?.postMessage === "function") {
    return (message) => webview.postMessage(message);
  }
  const handler = win.webkit?.messageHandlers?.external;
  if (typeof handler?.postMessage === "function") {
    return (message) => handler.postMessage(message);
  }
  const bridge = win.tolvy;
  if (typeof bridge?.invoke === "function") {
    return (message) => bridge.invoke(typeof message === "string" ? message : JSON.stringify(message));
  }
  return null;
}
function installMessageChannel(win) {
  const found = findMessageChannel(win);
  if (found) {
    channel = found;
    return;
  }
  console.warn("Tolvy: this page has no connection to an application, so only UI previews are available in a browser. See the Tolvy documentation on running the front end in a browser.");
  channel = () => {
  };
}
function invoke(message) {
  channel(message);
}

// src/system.js
var call9 = newRuntimeCaller(objectNames.System);
var IsDarkMode = () => call9(SystemMethods.IsDarkMode);
var Environment = () => call9(SystemMethods.Environment);
var Capabilities = () => call9(SystemMethods.Capabilities);
function environment() {
  return typeof window !== "undefined" && window._tolvy?.environment || {};
}
var IsWindows = () => environment().OS === "windows";
var IsLinux = () => environment().OS === "linux";
var IsMac = () => environment().OS === "darwin";
var IsIOS = () => environment().OS === "ios";
var IsAndroid = () => environment().OS === "android";
var IsMobile = () => IsIOS() || IsAndroid();
var IsDesktop = () => IsWindows() || IsLinux() || IsMac();
var IsAMD64 = () => environment().Arch === "amd64";
var IsARM = () => environment().Arch === "arm";
var IsARM64 = () => environment().Arch === "arm64";
var IsDebug = () => environment().Debug === true;

// src/tml.js
var tml_exports = {};
__export(tml_exports, {
  Enable: () => Enable,
  Reload: () => Reload
});

// src/window.js
var argumentKeys = Object.freeze({
  SetPosition: ["x", "y"],
  SetAlwaysOnTop: ["alwaysOnTop"],
  SetBackgroundColour: ["r", "g", "b", "a"],
  SetFrameless: ["frameless"],
  SetFullscreenButtonEnabled: ["enabled"],
  SetMaxSize: ["width", "height"],
  SetMinSize: ["width", "height"],
  SetRelativePosition: ["x", "y"],
  SetResizable: ["resizable"],
  SetSize: ["width", "height"],
  SetTitle: ["title"],
  SetZoom: ["zoom"],
  SetScreen: ["screenID"]
});
var requestMethodNames = Object.freeze(Object.keys(WindowMethods).filter((name) => name !== "FilesDropped"));
var dropSupport = null;
function setDropSupport(support) {
  dropSupport = support;
}
function newWindow(name = "") {
  const call11 = newRuntimeCaller(objectNames.Window, name);
  const win = {};
  for (const method of requestMethodNames) {
    const number = (
      /** @type {Record<string, number>} */
      WindowMethods[method]
    );
    const keys = argumentKeys[method];
    win[method] = keys ? (...values) => call11(number, Object.fromEntries(keys.map((key, i) => [key, values[i]]))) : () => call11(number);
  }
  win.Get = (windowName) => newWindow(windowName);
  win.HandlePlatformFileDrop = (filenames, x, y) => handlePlatformFileDrop(call11, filenames, x, y);
  return win;
}
async function handlePlatformFileDrop(call11, filenames, x, y) {
  if (!dropSupport || !dropSupport.enabled()) return;
  const target = dropSupport.targetAt(x, y);
  if (!target) return;
  const elementDetails2 = dropSupport.details(target);
  dropSupport.clearActive();
  await call11(WindowMethods.FilesDropped, { filenames, x, y, elementDetails: elementDetails2 });
}
var Window = newWindow();

// src/tml.js
var actions = ["tml-event", "tml-window", "tml-openurl"];
var selector = actions.flatMap((name) => [`[${name}]`, `[data-${name}]`]).join(",");
function attribute(element, name) {
  return element.getAttribute(name) ?? element.getAttribute(`data-${name}`);
}
async function confirmed(element) {
  const message = attribute(element, "tml-confirm");
  if (message === null) return true;
  const answer = await Question({
    Title: "Confirm",
    Message: message,
    Detached: false,
    Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true }]
  });
  return answer === "Yes";
}
async function run(element) {
  if (!await confirmed(element)) return;
  const eventName = attribute(element, "tml-event");
  if (eventName !== null) {
    await Emit(eventName, null).catch((err) => console.error(`tml-event '${eventName}' failed:`, err));
  }
  const method = attribute(element, "tml-window");
  if (method !== null) {
    const targetName = attribute(element, "tml-target-window") ?? "";
    const win = (
      /** @type {Record<string, unknown>} */
      targetName ? Window.Get(targetName) : Window
    );
    const fn = Object.hasOwn(win, method) ? win[method] : void 0;
    if (typeof fn !== "function") {
      console.error(`tml-window: the window object has no method '${method}'`);
    } else {
      await Promise.resolve().then(() => fn()).catch((err) => console.error(`tml-window '${method}' failed:`, err));
    }
  }
  const url = attribute(element, "tml-openurl");
  if (url !== null) {
    await OpenURL(url).catch((err) => console.error(`tml-openurl '${url}' failed:`, err));
  }
}
var controller = null;
var registered = [];
function removeListeners() {
  controller?.abort();
  controller = null;
  for (const { element, type, listener } of registered) element.removeEventListener(type, listener);
  registered = [];
}
function addListeners() {
  const signal = typeof AbortController === "function" ? (controller = new AbortController()).signal : void 0;
  for (const element of Array.from(document.querySelectorAll(selector))) {
    const triggers = (attribute(element, "tml-trigger") ?? "").split(/\s+/).filter(Boolean);
    const listener = () => {
      run(element).catch((err) => console.error("tml action failed:", err));
    };
    for (const type of triggers.length > 0 ? triggers : ["click"]) {
      if (signal) {
        element.addEventListener(type, listener, { signal });
      } else {
        element.addEventListener(type, listener);
        registered.push({ element, type, listener });
      }
    }
  }
}
function Reload() {
  removeListeners();
  addListeners();
}
function Enable() {
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", Reload, { once: true });
  } else {
    Reload();
  }
}

// src/updater.js
var updater_exports = {};
__export(updater_exports, {
  Events: () => Events2
});
var Events2 = Object.freeze({
  CheckStarted: "tolvy:updater:check-started",
  UpdateAvailable: "tolvy:updater:update-available",
  NoUpdate: "tolvy:updater:no-update",
  DownloadStarted: "tolvy:updater:download-started",
  DownloadProgress: "tolvy:updater:download-progress",
  DownloadComplete: "tolvy:updater:download-complete",
  Verifying: "tolvy:updater:verifying",
  Installing: "tolvy:updater:installing",
  UpdateReady: "tolvy:updater:update-ready",
  Error: "tolvy:updater:error",
  Meta: "tolvy:updater:meta",
  User: Object.freeze({
    Install: "tolvy:updater:user:install",
    Restart: "tolvy:updater:user:restart",
    Skip: "tolvy:updater:user:skip",
    Remind: "tolvy:updater:user:remind",
    Cancel: "tolvy:updater:user:cancel"
  }),
  Window: Object.freeze({
    Ready: "tolvy:updater:window:ready"
  })
});

// src/optional_script.js
async function loadOptionalScript(url) {
  try {
    const response = await fetch(url, { method: "HEAD" });
    if (!response.ok) return;
    if (!(response.headers.get("Content-Type") ?? "").includes("javascript")) return;
    const script = document.createElement("script");
    script.src = url;
    document.head.appendChild(script);
  } catch {
  }
}

// src/context_menu.js
var call10 = newRuntimeCaller(objectNames.ContextMenu);
var textInputTypes = /* @__PURE__ */ new Set(["", "text", "search", "url", "tel", "password", "email", "number"]);
function customProperty(element, property) {
  return window.getComputedStyle(element).getPropertyValue(property).trim();
}
function browserMenuUseful(element) {
  if (
    /** @type {HTMLElement} */
    element.isContentEditable
  ) return true;
  const selection = window.getSelection?.();
  if (selection && selection.toString().length > 0) {
    for (let i = 0; i < selection.rangeCount; i++) {
      if (selection.getRangeAt(i).intersectsNode(element)) return true;
    }
  }
  const tag = element.tagName;
  const field = (
    /** @type {HTMLInputElement | HTMLTextAreaElement} */
    element
  );
  if (tag === "TEXTAREA" || tag === "INPUT" && textInputTypes.has((field.getAttribute("type") ?? "").toLowerCase())) {
    let selected = false;
    try {
      selected = field.selectionStart !== null && field.selectionStart < /** @type {number} */
      field.selectionEnd;
    } catch {
    }
    return selected || !field.readOnly && !field.disabled;
  }
  return false;
}
function onContextMenu(event) {
  const target = event.target;
  if (!target || typeof /** @type {any} */
  target.getAttribute !== "function") return;
  const element = (
    /** @type {Element} */
    target
  );
  const menu = customProperty(element, "--custom-contextmenu");
  if (menu) {
    event.preventDefault();
    const args = { id: menu, x: event.clientX, y: event.clientY, data: customProperty(element, "--custom-contextmenu-data") };
    call10(ContextMenuMethods.Open, args).catch((err) => console.error("Unable to open the context menu:", err));
    return;
  }
  if (IsDebug()) return;
  const policy = customProperty(element, "--default-contextmenu");
  if (policy === "show") return;
  if (policy === "hide") {
    event.preventDefault();
    return;
  }
  if (!browserMenuUseful(element)) event.preventDefault();
}
function installContextMenu() {
  window.addEventListener("contextmenu", onContextMenu);
}

// src/drag.js
var edgeCursors = Object.freeze({
  "se-resize": "nwse-resize",
  "nw-resize": "nwse-resize",
  "sw-resize": "nesw-resize",
  "ne-resize": "nesw-resize",
  "w-resize": "ew-resize",
  "e-resize": "ew-resize",
  "n-resize": "ns-resize",
  "s-resize": "ns-resize"
});
var PRIMARY = 1;
var buttonBits = [1, 4, 2, 8, 16];
var state = {
  canDrag: false,
  dragging: false,
  resizable: false,
  canResize: false,
  resizing: false,
  /** @type {string} "" or a key of edgeCursors */
  edge: "",
  /** @type {string | null} the body's cursor while an edge's is shown */
  savedCursor: null,
  /** pressed buttons as in MouseEvent.buttons */
  buttons: 0,
  /** whether the browser's own button masks can be trusted */
  maskUsable: true
};
function numberFlag(key, fallback) {
  try {
    const value = GetFlag(key);
    return typeof value === "number" && Number.isFinite(value) ? value : fallback;
  } catch {
    return fallback;
  }
}
function flagSet(key) {
  try {
    return !!GetFlag(key);
  } catch {
    return false;
  }
}
function trackButtons(event) {
  const previous = state.buttons;
  const bit = buttonBits[event.button] ?? 0;
  const mask = state.maskUsable && typeof event.buttons === "number" ? event.buttons : null;
  let next = previous;
  if (event.type === "mousedown") {
    if (mask !== null && (mask & bit) === 0) state.maskUsable = false;
    next = state.maskUsable && mask !== null ? mask : previous | bit;
  } else if (event.type === "mouseup") {
    if (mask !== null && (mask & bit) !== 0) state.maskUsable = false;
    next = state.maskUsable && mask !== null ? mask : previous & ~bit;
  } else if (mask !== null) {
    next = mask;
  }
  state.buttons = next;
  return { pressed: next & ~previous, released: previous & ~next };
}
function swallow(event) {
  event.preventDefault();
  event.stopImmediatePropagation();
}
function insideContentBox(element, x, y) {
  const style = window.getComputedStyle(element);
  const rect = element.getBoundingClientRect();
  const px = (value) => parseFloat(value) || 0;
  const borderLeft = px(style.borderLeftWidth);
  const borderTop = px(style.borderTopWidth);
  const inline = style.display === "inline";
  const innerWidth = inline ? rect.width - borderLeft - px(style.borderRightWidth) : element.clientWidth;
  const innerHeight = inline ? rect.height - borderTop - px(style.borderBottomWidth) : element.clientHeight;
  const left = rect.left + borderLeft + px(style.paddingLeft);
  const top = rect.top + borderTop + px(style.paddingTop);
  const right = rect.left + borderLeft + innerWidth - px(style.paddingRight);
  const bottom = rect.top + borderTop + innerHeight - px(style.paddingBottom);
  return x >= left && x < right && y >= top && y < bottom;
}
function isDragHandle(target) {
  if (!target || typeof /** @type {any} */
  target.getBoundingClientRect !== "function") return false;
  const element = (
    /** @type {Element} */
    target
  );
  return window.getComputedStyle(element).getPropertyValue("--tolvy-draggable").trim() === "drag";
}
function pageResizes() {
  return state.resizable && (IsWindows() || IsLinux() && flagSet("frameless"));
}
function edgeAt(x, y) {
  const width = numberFlag("system.resizeHandleWidth", 5);
  const height = numberFlag("system.resizeHandleHeight", 5);
  const extra = numberFlag("resizeCornerExtra", 10);
  const root = document.documentElement;
  const toRight = root.clientWidth - x;
  const toBottom = root.clientHeight - y;
  const leftBorder = x < width;
  const rightBorder = toRight < width;
  const topBorder = y < height;
  const bottomBorder = toBottom < height;
  const leftCorner = x < width + extra;
  const rightCorner = toRight < width + extra;
  const topCorner = y < height + extra;
  const bottomCorner = toBottom < height + extra;
  if (!leftCorner && !rightCorner && !topCorner && !bottomCorner) return "";
  if (rightCorner && bottomCorner) return "se-resize";
  if (leftCorner && bottomCorner) return "sw-resize";
  if (leftCorner && topCorner) return "nw-resize";
  if (topCorner && rightCorner) return "ne-resize";
  if (leftBorder) return "w-resize";
  if (topBorder) return "n-resize";
  if (bottomBorder) return "s-resize";
  if (rightBorder) return "e-resize";
  return "";
}
function setEdge(edge) {
  if (edge === state.edge) return;
  const body = document.body;
  if (edge) {
    if (!state.edge) state.savedCursor = body ? body.style.cursor : "";
    if (body) body.style.cursor = /** @type {Record<string, string>} */
    edgeCursors[edge];
  } else if (body) {
    body.style.cursor = state.savedCursor ?? "";
    state.savedCursor = null;
  }
  state.edge = edge;
}
function handleMouse(event) {
  const { pressed, released } = trackButtons(event);
  if (state.resizing && (pressed || released) || state.dragging && (pressed || event.button !== 0)) {
    swallow(event);
  }
  if (released & PRIMARY) {
    state.canDrag = false;
    state.dragging = false;
    state.canResize = false;
    state.resizing = false;
    return;
  }
  if (pressed & PRIMARY) {
    state.canDrag = false;
    state.canResize = false;
    if (!IsWindows() && event.detail !== 1) return;
    if (state.edge) {
      state.canResize = true;
    } else {
      state.canDrag = isDragHandle(event.target) && insideContentBox(
        /** @type {Element} */
        event.target,
        event.clientX,
        event.clientY
      );
    }
    return;
  }
  if (event.type !== "mousemove") return;
  if (state.canResize && state.edge) {
    state.resizing = true;
    invoke("tolvy:resize:" + state.edge);
  } else if (state.canDrag) {
    state.dragging = true;
    invoke("tolvy:drag");
  }
  state.canDrag = false;
  state.canResize = false;
  if (state.dragging || state.resizing) return;
  setEdge(pageResizes() ? edgeAt(event.clientX, event.clientY) : "");
}
function onSwallowedWhileGesture(event) {
  if (state.dragging || state.resizing) swallow(event);
}
function setResizable(resizable) {
  state.resizable = !!resizable;
  if (!state.resizable) {
    state.resizing = false;
    state.canResize = false;
    setEdge("");
  }
}
function isMobile() {
  const env = (
    /** @type {any} */
    window._tolvy?.environment
  );
  if (env && (env.OS === "ios" || env.OS === "android")) return true;
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent ?? "";
  return /Android|iPhone|iPad|iPod|Mobile|Tablet|Silk|Kindle|BlackBerry|Opera Mini|IEMobile/i.test(agent);
}
var installed = false;
function installMouseHandlers() {
  if (installed) return;
  installed = true;
  for (const type of ["mousedown", "mousemove", "mouseup"]) {
    window.addEventListener(
      type,
      /** @type {EventListener} */
      handleMouse,
      { capture: true }
    );
  }
  for (const type of ["click", "contextmenu", "dblclick"]) {
    window.addEventListener(type, onSwallowedWhileGesture, { capture: true });
  }
}
var RETRY_INTERVAL_MS = 50;
var RETRY_LIMIT = 100;
function installWhenReady(tries = 0) {
  if (installed || typeof window === "undefined") return;
  const known = !!/** @type {any} */
  window._tolvy?.environment;
  if (!known && tries < RETRY_LIMIT) {
    setTimeout(() => installWhenReady(tries + 1), RETRY_INTERVAL_MS);
    return;
  }
  if (isMobile()) return;
  installMouseHandlers();
}

// src/file_drop.js
var DROP_TARGET_ATTRIBUTE = "data-file-drop-target";
var DROP_TARGET_ACTIVE_CLASS = "file-drop-target-active";
function fileDropEnabled() {
  try {
    return GetFlag("enableFileDrop") !== false;
  } catch {
    return true;
  }
}
var activeTarget = null;
var nativeDragActive = false;
function dropTargetAt(x, y) {
  const element = document.elementFromPoint(x, y);
  return element ? element.closest(`[${DROP_TARGET_ATTRIBUTE}]`) : null;
}
function setActive(target) {
  if (activeTarget === target) return;
  activeTarget?.classList.remove(DROP_TARGET_ACTIVE_CLASS);
  activeTarget = target;
  activeTarget?.classList.add(DROP_TARGET_ACTIVE_CLASS);
}
function clearActive() {
  setActive(null);
}
function elementDetails(target) {
  const attributes = {};
  for (const attribute2 of Array.from(target.attributes)) attributes[attribute2.name] = attribute2.value;
  return { id: target.id, classList: Array.from(target.classList), attributes };
}
function carriesFiles(event) {
  const types = event.dataTransfer?.types;
  return !!types && Array.from(types).includes("Files");
}
function showEffect(event, effect) {
  if (event.dataTransfer) event.dataTransfer.dropEffect = effect;
}
function onDragOver(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  const target = dropTargetAt(event.clientX, event.clientY);
  setActive(target);
  showEffect(event, target ? "copy" : "none");
}
function onDragLeave(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  const to = (
    /** @type {Node | null} */
    event.relatedTarget
  );
  if (to === null || activeTarget !== null && !activeTarget.contains(to)) clearActive();
}
function onDrop(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  clearActive();
}
function handleDragEnter() {
  if (!fileDropEnabled()) return;
  nativeDragActive = true;
}
function handleDragOver(x, y) {
  if (!fileDropEnabled() || !nativeDragActive) return;
  setActive(dropTargetAt(x, y));
}
function handleDragLeave() {
  nativeDragActive = false;
  clearActive();
}
function installFileDrop(internal) {
  setDropSupport({
    enabled: fileDropEnabled,
    targetAt: dropTargetAt,
    details: elementDetails,
    clearActive: () => {
      nativeDragActive = false;
      clearActive();
    }
  });
  internal.handlePlatformFileDrop = Window.HandlePlatformFileDrop;
  internal.handleDragEnter = handleDragEnter;
  internal.handleDragOver = handleDragOver;
  internal.handleDragLeave = handleDragLeave;
  if (typeof document === "undefined") return;
  document.addEventListener("dragenter", onDragOver);
  document.addEventListener("dragover", onDragOver);
  document.addEventListener("dragleave", onDragLeave);
  document.addEventListener("drop", onDrop);
}

// src/host_bridge.js
function newHostBridgeTransport(bridge, win) {
  const pending = /* @__PURE__ */ new Map();
  win._tolvyAndroidCallback = (id, response, error) => {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (error) {
      entry.reject(new Error(error));
      return;
    }
    let reply;
    try {
      reply = response ? JSON.parse(response) : {};
    } catch (err) {
      entry.reject(err);
      return;
    }
    if (reply?.ok === false) {
      entry.reject(new Error(reply.error || "unknown runtime call error"));
      return;
    }
    entry.resolve(reply?.text !== void 0 ? reply.text : reply?.data);
  };
  return {
    call(object, method, windowName, args) {
      return new Promise((resolve, reject) => {
        let id;
        do {
          id = nanoid();
        } while (pending.has(id));
        const payload = JSON.stringify({ object, method, windowName, args: args ?? null, clientId });
        pending.set(id, { resolve, reject });
        try {
          bridge.invokeAsync(id, payload);
        } catch (err) {
          pending.delete(id);
          reject(err);
        }
      });
    }
  };
}

// src/index.js
function start() {
  const internal = window._tolvy = window._tolvy || {};
  internal.dispatchTolvyEvent = dispatchTolvyEvent;
  internal.setResizable = setResizable;
  installWhenReady();
  installContextMenu();
  if (typeof window.tolvy?.invokeAsync === "function") {
    setTransport(newHostBridgeTransport(window.tolvy, window));
  }
  installMessageChannel(window);
  internal.invoke = invoke;
  internal.clientId = clientId;
  installFileDrop(internal);
  invoke("tolvy:runtime:ready");
  void loadOptionalScript("/tolvy/custom.js");
  window.tolvy = { ...api_exports };
  Enable();
  console.log("Tolvy Runtime Loaded");
}
start();
export {
  android_exports as Android,
  application_exports as Application,
  browser_exports as Browser,
  calls_exports as Call,
  CancelError,
  CancellablePromise,
  CancelledRejectionError,
  clipboard_exports as Clipboard,
  create_exports as Create,
  dialogs_exports as Dialogs,
  events_exports as Events,
  flags_exports as Flags,
  ios_exports as IOS,
  screens_exports as Screens,
  system_exports as System,
  tml_exports as TML,
  updater_exports as Updater,
  Window,
  clientId,
  getTransport,
  loadOptionalScript,
  objectNames,
  setTransport
};
