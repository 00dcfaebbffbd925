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
  Updater: () => updater_exports,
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
function nanoid(size = 21) {
  let id = "";
  for (let i = 0; i < size; i++) {
    id += alphabet[Math.random() * 64 | 0];
  }
  return id;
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
function newRuntimeCaller(object, windowName = "") {
  return (method, args = null, control = void 0) => runtimeCall(object, method, windowName, args, control);
}
async function runtimeCall(object, method, windowName, args, control) {
  const signal = control?.signal;
  if (signal) {
    await null;
    signal.throwIfAborted();
  }
  if (customTransport) {
    control?.onSent?.();
    return customTransport.call(object, method, windowName, args);
  }
  const url = window.location.origin + RUNTIME_PATH;
  const body = { object, method };
  if (args !== null && args !== void 0) {
    body.args = args;
  }
  const headers = {
    "x-tolvy-client-id": clientId,
    "Content-Type": "application/json"
  };
  if (windowName) {
    headers["x-tolvy-window-name"] = windowName;
  }
  const text = JSON.stringify(body);
  let response;
  if (text.length > CHUNK_THRESHOLD) {
    response = await sendChunked(url, headers, text, control);
  } else {
    control?.onSent?.();
    response = await fetch(url, { method: "POST", headers, body: text, signal });
  }
  if (!response.ok) {
    throw new Error(await response.text());
  }
  if ((response.headers.get("Content-Type") ?? "").includes("application/json")) {
    return response.json();
  }
  return response.text();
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
  const signal = control?.signal;
  const bytes = new TextEncoder().encode(text);
  const pieces = planChunks(bytes.length);
  const chunkId = nanoid();
  const total = String(pieces.length);
  for (const piece of pieces) {
    signal?.throwIfAborted();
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
    if (last) control?.onSent?.();
    const response = last ? await fetch(url, { ...init, signal }) : await fetchWithin(url, init, CHUNK_PIECE_TIMEOUT_MS, piece.index, total, signal);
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
async function fetchWithin(url, init, ms, index, total, stop) {
  const controller = new AbortController();
  let expire = () => {
  };
  const expired = new Promise((_, reject) => {
    expire = reject;
  });
  const onStop = () => {
    controller.abort(stop?.reason);
    expire(stop?.reason);
  };
  stop?.addEventListener("abort", onStop, { once: true });
  const timer = setTimeout(() => {
    const err = new Error(`chunked call stopped: piece ${index} of ${total} got no reply within ${ms} ms`);
    controller.abort(err);
    expire(err);
  }, ms);
  try {
    return (
      /** @type {Response} */
      await Promise.race([fetch(url, { ...init, signal: controller.signal }), expired])
    );
  } finally {
    clearTimeout(timer);
    stop?.removeEventListener("abort", onStop);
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
var CancellablePromise = class _CancellablePromise extends Promise {
  // Derived promises made by the inherited machinery (await, Promise.all) stay plain promises; this class
  // makes its own derived promises in then().
  static get [Symbol.species]() {
    return Promise;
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
  /** @type {(value: any) => void} */
  #fulfil;
  /** @type {(reason: unknown) => void} */
  #reject;
  /**
   * @param {(resolve: (value?: T | PromiseLike<T>) => void, reject: (reason?: unknown) => void) => void} executor
   * @param {CancelHandler} [oncancelled]
   */
  constructor(executor, oncancelled) {
    let fulfil;
    let reject;
    super((res, rej) => {
      fulfil = res;
      reject = rej;
    });
    this.#fulfil = fulfil;
    this.#reject = reject;
    if (typeof oncancelled === "function") {
      this.#oncancelled = oncancelled;
    }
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
        this.#settleRejected(r);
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
   * Rejects a pending promise with a CancelError and runs the cancellation handlers once.
   * @param {unknown} [cause]
   * @returns {Promise<void>} settles when cancellation handling has finished; never rejects
   */
  cancel(cause) {
    if (this.#cancelling) return this.#cancelling;
    if (this.#settled) return Promise.resolve();
    const following = this.#following;
    this.#settleRejected(new CancelError("Promise cancelled.", { cause }));
    const work = [];
    if (this.#oncancelled) work.push(this.#runOncancelled(this.#oncancelled, cause));
    if (this.#parent) work.push(cancelQuietly(this.#parent, cause));
    if (isCancellable(following)) work.push(cancelQuietly(following, cause));
    this.#cancelling = Promise.all(work).then(() => void 0);
    return this.#cancelling;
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
      const run = (handler, input, ok) => {
        if (derived.#settled) return;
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
        (value) => run(onfulfilled, value, true),
        (reason) => run(onrejected, reason, false)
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
var call3 = newRuntimeCaller(objectNames.Call);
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
  pendingCalls.add(id);
  const stop = new AbortController();
  let sent = false;
  const promise = new CancellablePromise((resolve, reject) => {
    const args = { "call-id": id, ...options };
    args["call-id"] = id;
    const control = { signal: stop.signal, onSent: () => {
      sent = true;
    } };
    call3(CallMethods.CallBinding, args, control).then((value) => {
      pendingCalls.delete(id);
      resolve(value);
    }, (err) => {
      pendingCalls.delete(id);
      reject(toCallError(err));
    });
  }, () => {
    if (!pendingCalls.has(id)) return;
    stop.abort();
    if (!sent) return;
    return cancelCall(CancelCallMethods.Cancel, { "call-id": id }).catch((err) => {
      console.error("Error while requesting binding call cancellation:", err);
    });
  });
  return promise;
}
function ByName(methodName, ...args) {
  return Call({ methodName, args });
}
function ByID(methodID, ...args) {
  return Call({ methodID, args });
}

// src/clipboard.js
var clipboard_exports = {};
__export(clipboard_exports, {
  SetText: () => SetText,
  Text: () => Text
});
var call4 = newRuntimeCaller(objectNames.Clipboard);
var SetText = (text) => call4(ClipboardMethods.SetText, { text });
var Text = () => call4(ClipboardMethods.Text);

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
var call5 = newRuntimeCaller(objectNames.Dialog);
function dialog(method) {
  return (options = {}) => call5(method, options);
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
var call6 = newRuntimeCaller(objectNames.Events);
function Emit(name, data) {
  return call6(EventsMethods.Emit, { name, data: data === void 0 ? null : data });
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
var call7 = newRuntimeCaller(objectNames.IOS);
var Haptics = Object.freeze({
  /** @param {string} [style] */
  Impact: (style = "medium") => call7(IOSMethods["Haptics.Impact"], { style })
});
var Device = Object.freeze({
  Info: () => call7(IOSMethods["Device.Info"])
});

// src/android.js
var android_exports = {};
__export(android_exports, {
  Device: () => Device2,
  Haptics: () => Haptics2,
  Toast: () => Toast
});
var call8 = newRuntimeCaller(objectNames.Android);
var Haptics2 = Object.freeze({
  /** @param {number} [duration] milliseconds */
  Vibrate: (duration = 100) => call8(AndroidMethods["Haptics.Vibrate"], { duration })
});
var Device2 = Object.freeze({
  Info: () => call8(AndroidMethods["Device.Info"])
});
var Toast = Object.freeze({
  /** @param {string} message */
  Show: (message) => call8(AndroidMethods["Toast.Show"], { message })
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
var call9 = newRuntimeCaller(objectNames.Screens);
var GetAll = () => call9(ScreensMethods.GetAll);
var GetPrimary = () => call9(ScreensMethods.GetPrimary);
var GetCurrent = () => call9(ScreensMethods.GetCurrent);
var GetByID = (id) => call9(ScreensMethods.GetByID, { id });
var GetByIndex = (index) => call9(ScreensMethods.GetByIndex, { index });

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
var call10 = newRuntimeCaller(objectNames.System);
var IsDarkMode = () => call10(SystemMethods.IsDarkMode);
var Environment = () => call10(SystemMethods.Environment);
var Capabilities = () => call10(SystemMethods.Capabilities);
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
  if (typeof window.tolvy?.invokeAsync === "function") {
    setTransport(newHostBridgeTransport(window.tolvy, window));
  }
  installMessageChannel(window);
  internal.invoke = invoke;
  internal.clientId = clientId;
  invoke("tolvy:runtime:ready");
  void loadOptionalScript("/tolvy/custom.js");
  window.tolvy = { ...api_exports };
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
  updater_exports as Updater,
  clientId,
  getTransport,
  loadOptionalScript,
  objectNames,
  setTransport
};
