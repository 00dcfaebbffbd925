// A stand-in for the page's fetch that records every request and answers from a handler.

/**
 * @typedef {object} Recorded
 * @property {string} url
 * @property {string} method
 * @property {Record<string, string>} headers
 * @property {any} body
 * @property {AbortSignal | undefined} signal
 */

/**
 * Replaces globalThis.fetch; returns the list the requests are recorded in.
 * @param {(request: Recorded, index: number) => Response | Promise<Response>} handler
 * @returns {Recorded[]}
 */
export function installFetch(handler) {
  /** @type {Recorded[]} */
  const requests = [];
  globalThis.fetch = /** @type {any} */ (async (/** @type {string} */ url, /** @type {any} */ init = {}) => {
    const request = {
      url: String(url), method: init.method ?? "GET", headers: { ...init.headers }, body: init.body, signal: init.signal,
    };
    requests.push(request);
    return handler(request, requests.length - 1);
  });
  return requests;
}

/** @param {unknown} value */
export function jsonReply(value, status = 200) {
  return new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
}

/** @param {string} text */
export function textReply(text, status = 200) {
  return new Response(text, { status, headers: { "Content-Type": "text/plain" } });
}

/**
 * An empty acknowledgement, as the back end sends for a piece that does not complete a call.
 * @param {number} missing the number of pieces the back end still waits for
 */
export function emptyReply(missing = 1) {
  return new Response(null, { status: 200, headers: { "x-tolvy-chunks-missing": String(missing) } });
}

/** The page globals the runtime reads. */
export function installWindow(extra = {}) {
  globalThis.window = /** @type {any} */ ({ location: { origin: "tolvy://localhost" }, ...extra });
  return globalThis.window;
}

/**
 * Waits until the condition holds, failing after the deadline.
 * @param {() => boolean} condition
 */
export async function waitFor(condition, deadlineMs = 5000) {
  const end = Date.now() + deadlineMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error("condition not met before the deadline");
    await new Promise((resolve) => setImmediate(resolve));
  }
}
