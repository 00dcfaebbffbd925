// The runtime caller: turns (object, method, arguments) into a request to the runtime endpoint and its reply
// into a value. Bodies above the threshold go out in byte pieces that the back end joins again.

import { nanoid } from "./nanoid.js";

export { objectNames } from "./numbers.js";

/** A body longer than this many UTF-16 code units is sent in pieces. */
export const CHUNK_THRESHOLD = 512 * 1024;
/** Bytes per piece; the back end accepts pieces of up to 1 MiB. */
export const CHUNK_SIZE = 512 * 1024;

export const RUNTIME_PATH = "/tolvy/runtime";

/**
 * How long a piece that is not a call's last may wait for its acknowledgement. The back end forgets a call
 * whose pieces stop for 30 s, so a piece answered later than this could no longer complete it.
 */
export const CHUNK_PIECE_TIMEOUT_MS = 30_000;

/** Identifies this page load to the back end. */
export const clientId = nanoid();

/**
 * @typedef {object} Transport
 * @property {(object: number, method: number, windowName: string, args: unknown) => Promise<unknown>} call
 */

/** @type {Transport | null} */
let customTransport = null;

/** Installs a transport that replaces the HTTP requests; null restores them. @param {Transport | null} transport */
export function setTransport(transport) {
  customTransport = transport;
}

/** @returns {Transport | null} */
export function getTransport() {
  return customTransport;
}

/**
 * One request's caller: it takes the outcome and may stop the request before it runs the call. A binding
 * call sets `cancelled`, and calls `stopPiece` when set; the request sets `sent` once it has handed the call
 * to fetch.
 * @typedef {object} RuntimeRequest
 * @property {(value: any) => void} resolve
 * @property {(reason: unknown) => void} reject
 * @property {boolean} cancelled of a body going in pieces no further piece is sent
 * @property {boolean} sent the request that runs the call was handed to fetch (for a body in pieces: its last
 *   piece); until then the back end cannot have started the call
 * @property {(() => void) | null} stopPiece while a piece that is not the last is on its way: stops it
 */

/**
 * The headers of every request, by window name ("" for the page's own window).
 * @type {Map<string, Record<string, string>>}
 */
const headersByWindow = new Map();

/** @param {string} windowName @returns {Record<string, string>} */
function headersFor(windowName) {
  let headers = headersByWindow.get(windowName);
  if (headers === undefined) {
    headers = { "x-tolvy-client-id": clientId, "Content-Type": "application/json" };
    if (windowName) headers["x-tolvy-window-name"] = windowName;
    headersByWindow.set(windowName, Object.freeze(headers));
  }
  return headers;
}

/**
 * Returns a function that sends requests for one object, optionally addressed to a named window.
 * @param {number} object
 * @param {string} [windowName]
 * @returns {(method: number, args?: unknown) => Promise<any>}
 */
export function newRuntimeCaller(object, windowName = "") {
  return (method, args = null) => new Promise((resolve, reject) => {
    sendRuntimeCall(object, method, windowName, args, { resolve, reject, cancelled: false, sent: false, stopPiece: null });
  });
}

// The endpoint's address. A document's origin never changes, and reading it from the page's location makes
// the engine build the string anew: every call took several microseconds of the page's main thread for it.
let runtimeURL = "";

/**
 * Sends one runtime request and hands its outcome to its caller; never throws. Written with plain callbacks,
 * not as an async function: every binding call comes this way, and each promise an async function and its
 * awaits add is one more object the page's engine keeps for the whole round trip.
 * @param {number} object
 * @param {number} method
 * @param {string} windowName
 * @param {unknown} args
 * @param {RuntimeRequest} request
 */
export function sendRuntimeCall(object, method, windowName, args, request) {
  const reject = (/** @type {unknown} */ err) => request.reject(err);
  try {
    if (customTransport) {
      request.sent = true;
      Promise.resolve(customTransport.call(object, method, windowName, args))
        .then((value) => request.resolve(value), reject);
      return;
    }
    const url = runtimeURL || (runtimeURL = window.location.origin + RUNTIME_PATH);
    /** @type {{object: number, method: number, args?: unknown}} */
    const body = { object, method };
    if (args !== null && args !== undefined) {
      body.args = args;
    }
    const headers = headersFor(windowName);
    const text = JSON.stringify(body);
    const read = (/** @type {Response} */ response) => readReply(response, request);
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

/**
 * A reply that is not OK rejects with its body text; a JSON reply resolves with its value, any other with its
 * text.
 * @param {Response} response
 * @param {RuntimeRequest} request
 */
function readReply(response, request) {
  const reject = (/** @type {unknown} */ err) => request.reject(err);
  if (!response.ok) {
    response.text().then((text) => request.reject(new Error(text)), reject);
  } else if ((response.headers.get("Content-Type") ?? "").includes("application/json")) {
    response.json().then((value) => request.resolve(value), reject);
  } else {
    response.text().then((text) => request.resolve(text), reject);
  }
}

/**
 * Splits a body of the given byte length into consecutive pieces of at most CHUNK_SIZE bytes.
 * @param {number} byteLength
 * @returns {{index: number, start: number, end: number}[]}
 */
export function planChunks(byteLength) {
  const total = Math.ceil(byteLength / CHUNK_SIZE);
  const pieces = [];
  for (let index = 0; index < total; index++) {
    const start = index * CHUNK_SIZE;
    pieces.push({ index, start, end: Math.min(start + CHUNK_SIZE, byteLength) });
  }
  return pieces;
}

/**
 * Sends the body in pieces, strictly one after another; the reply to the last piece is the call's reply.
 * The body is cut as bytes, so characters outside the basic plane stay whole once the back end joins them.
 * A call that cannot have run fails: a piece refused or unanswered in time, or a last piece whose
 * acknowledgement says that pieces are missing (the back end never saw them, or forgot the call).
 * A cancelled call sends no further piece and stops the one on its way; the back end forgets the pieces it
 * got.
 * @param {string} url
 * @param {Record<string, string>} headers
 * @param {string} text
 * @param {RuntimeRequest} control
 * @returns {Promise<Response>}
 */
async function sendChunked(url, headers, text, control) {
  const bytes = new TextEncoder().encode(text);
  const pieces = planChunks(bytes.length);
  const chunkId = nanoid();
  const total = String(pieces.length);
  for (const piece of pieces) {
    if (control.cancelled) throw new Error("chunked call cancelled");
    const last = piece.index === pieces.length - 1;
    /** @type {RequestInit} */
    const init = {
      method: "POST",
      headers: {
        ...headers,
        "x-tolvy-chunk-id": chunkId,
        "x-tolvy-chunk-index": String(piece.index),
        "x-tolvy-chunk-total": total,
      },
      body: bytes.subarray(piece.start, piece.end),
    };
    // The last piece runs the call, which may take as long as the method does: only the others time out.
    if (last) control.sent = true;
    const response = last
      ? await fetch(url, init)
      : await fetchWithin(url, init, CHUNK_PIECE_TIMEOUT_MS, piece.index, total, control);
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

/**
 * fetch that gives up when no reply has come within ms, or when the call is cancelled.
 * @param {string} url
 * @param {RequestInit} init
 * @param {number} ms
 * @param {number} index
 * @param {string} total
 * @param {RuntimeRequest} control
 * @returns {Promise<Response>}
 */
async function fetchWithin(url, init, ms, index, total, control) {
  const controller = new AbortController();
  /** @type {(reason: unknown) => void} */
  let expire = () => {};
  const expired = new Promise((_, reject) => {
    expire = reject;
  });
  const stopped = new Error("chunked call cancelled");
  control.stopPiece = () => {
    controller.abort(stopped);
    expire(stopped);
  };
  const timer = setTimeout(() => {
    const err = new Error(`chunked call stopped: piece ${index} of ${total} got no reply within ${ms} ms`);
    controller.abort(err);
    expire(err);
  }, ms);
  try {
    return /** @type {Response} */ (await Promise.race([fetch(url, { ...init, signal: controller.signal }), expired]));
  } finally {
    clearTimeout(timer);
    control.stopPiece = null;
  }
}
