// Custom events: listening in the page, and emitting to the back end (which delivers to every page).

import { newRuntimeCaller } from "./caller.js";
import { EventsMethods, objectNames } from "./numbers.js";

export { On, Once, OnMultiple, Off, OffAll } from "./listeners.js";
export { Types } from "./event_types.js";

const call = newRuntimeCaller(objectNames.Events);

/**
 * Emits a custom event through the back end.
 * @param {string} name
 * @param {unknown} [data]
 * @returns {Promise<boolean>} whether a hook cancelled the event
 */
export function Emit(name, data) {
  return call(EventsMethods.Emit, { name, data: data === undefined ? null : data });
}
