// The page's event listeners, and the entry through which the back end delivers custom events to them.

import { Events as eventConverters } from "./create.js";

/**
 * The record a listener receives; "sender" is present only when the back end named one.
 * @property {string} [sender]
 */
export class TolvyEvent {
  /**
   * @param {string} name
   * @param {unknown} [data]
   */
  constructor(name, data = null) {
    this.name = name;
    this.data = data;
  }
}

class Listener {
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
}

/** @type {Map<string, Listener[]>} */
const listeners = new Map();

/**
 * Keeps the listeners of the name that pass keep; a name left without listeners is dropped.
 * @param {string} eventName
 * @param {(listener: Listener) => boolean} keep
 */
function keepListeners(eventName, keep) {
  const list = listeners.get(eventName);
  if (!list) return;
  const remaining = list.filter(keep);
  if (remaining.length === 0) listeners.delete(eventName);
  else listeners.set(eventName, remaining);
}

/**
 * Registers a callback for at most maxCallbacks events of the name (0 or -1: no limit).
 * @param {string} eventName
 * @param {(event: TolvyEvent) => void} callback
 * @param {number} maxCallbacks
 * @returns {() => void} removes this listener
 */
export function OnMultiple(eventName, callback, maxCallbacks) {
  const listener = new Listener(eventName, callback, maxCallbacks > 0 ? Math.ceil(maxCallbacks) : -1);
  const list = listeners.get(eventName) ?? [];
  list.push(listener);
  listeners.set(eventName, list);
  return () => keepListeners(eventName, (l) => l !== listener);
}

/** @param {string} eventName @param {(event: TolvyEvent) => void} callback */
export function On(eventName, callback) {
  return OnMultiple(eventName, callback, -1);
}

/** @param {string} eventName @param {(event: TolvyEvent) => void} callback */
export function Once(eventName, callback) {
  return OnMultiple(eventName, callback, 1);
}

/** Removes every listener of the given names. @param {...string} eventNames */
export function Off(...eventNames) {
  for (const name of eventNames) listeners.delete(name);
}

export function OffAll() {
  listeners.clear();
}

/**
 * Entry the back end's dispatch script calls with {"name", "data", "sender"?}.
 * @param {{name: string, data?: unknown, sender?: string} | undefined} event
 */
export function dispatchTolvyEvent(event) {
  if (!event) return;
  const list = listeners.get(event.name);
  if (!list) return;

  let data = event.data === undefined ? null : event.data;
  const convert = Object.hasOwn(eventConverters, event.name) ? eventConverters[event.name] : undefined;
  if (convert) {
    try {
      data = convert(data);
    } catch (err) {
      console.error(`Unable to convert the data of event '${event.name}':`, err);
      return;
    }
  }
  const record = new TolvyEvent(event.name, data);
  if (event.sender != null) /** @type {any} */ (record).sender = event.sender;

  // A snapshot, so that callbacks may add or remove listeners while the event is delivered.
  for (const listener of list.slice()) listener.dispatch(record);

  if (listeners.get(event.name)?.some((l) => l.expired)) keepListeners(event.name, (l) => !l.expired);
}
