// Transport for mobile hosts that expose an asynchronous bridge instead of the runtime endpoint: requests go
// out through invokeAsync and the host answers through window._tolvyAndroidCallback.

import { clientId } from "./caller.js";
import { nanoid } from "./nanoid.js";

/**
 * @param {{invokeAsync: (id: string, payload: string) => void}} bridge
 * @param {any} win where the host finds the callback
 * @returns {import("./caller.js").Transport}
 */
export function newHostBridgeTransport(bridge, win) {
  /** @type {Map<string, {resolve: (value: unknown) => void, reject: (reason: unknown) => void}>} */
  const pending = new Map();

  win._tolvyAndroidCallback = (/** @type {string} */ id, /** @type {string} */ response,
    /** @type {string} */ error) => {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (error) {
      entry.reject(new Error(error));
      return;
    }
    /** @type {any} */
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
    entry.resolve(reply?.text !== undefined ? reply.text : reply?.data);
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
    },
  };
}
