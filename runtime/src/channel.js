// The page's message channel to the back end, chosen once at load from what the host offers.

/** @type {(message: unknown) => void} */
let channel = () => {};

/**
 * Picks the channel for invoke from what the host offers at load.
 * @param {any} win
 * @returns {((message: unknown) => void) | null}
 */
export function findMessageChannel(win) {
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

/** Installs the channel once at start-up; without one, invoke does nothing. @param {any} win */
export function installMessageChannel(win) {
  const found = findMessageChannel(win);
  if (found) {
    channel = found;
    return;
  }
  console.warn("Tolvy: this page has no connection to an application, so only UI previews are available " +
    "in a browser. See the Tolvy documentation on running the front end in a browser.");
  channel = () => {};
}

/** Posts a message to the back end. @param {unknown} message */
export function invoke(message) {
  channel(message);
}
