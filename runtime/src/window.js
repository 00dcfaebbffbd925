// Windows seen from the page: the own window, or another one by name. Every method sends one request to the
// window object and resolves with the back end's reply.

import { newRuntimeCaller } from "./caller.js";
import { WindowMethods, objectNames } from "./numbers.js";

/**
 * Methods that take arguments, with the keys the arguments travel under, in parameter order. Every other
 * method of WindowMethods but FilesDropped is sent without arguments.
 * @type {Readonly<Record<string, readonly string[]>>}
 */
export const argumentKeys = Object.freeze({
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
  SetScreen: ["screenID"],
});

/** The names of the methods that are requests of their own (the file-drop report goes through HandlePlatformFileDrop). */
export const requestMethodNames = Object.freeze(Object.keys(WindowMethods).filter((name) => name !== "FilesDropped"));

/**
 * What HandlePlatformFileDrop needs from the page: the drop target at a point, its details, and clearing the
 * active marker. Installed by the file-drop module, so that this module stays free of the document.
 * @typedef {object} DropSupport
 * @property {() => boolean} enabled
 * @property {(x: number, y: number) => Element | null} targetAt
 * @property {(target: Element) => {id: string, classList: string[], attributes: Record<string, string>}} details
 * @property {() => void} clearActive
 */

/** @type {DropSupport | null} */
let dropSupport = null;

/** @param {DropSupport | null} support */
export function setDropSupport(support) {
  dropSupport = support;
}

/**
 * A window's methods. Each is an own property bound to its instance, so methods can be passed as callbacks.
 * @typedef {Record<string, (...args: any[]) => Promise<any>> & {
 *   Get: (name: string) => WindowObject,
 *   HandlePlatformFileDrop: (filenames: string[], x: number, y: number) => Promise<void>,
 * }} WindowObject
 */

/**
 * Makes the object for the named window; the empty name is the page's own window, whose requests carry no name.
 * @param {string} [name]
 * @returns {WindowObject}
 */
export function newWindow(name = "") {
  const call = newRuntimeCaller(objectNames.Window, name);
  /** @type {any} */
  const win = {};
  for (const method of requestMethodNames) {
    const number = /** @type {Record<string, number>} */ (WindowMethods)[method];
    const keys = argumentKeys[method];
    win[method] = keys
      ? (/** @type {unknown[]} */ ...values) => call(number, Object.fromEntries(keys.map((key, i) => [key, values[i]])))
      : () => call(number);
  }
  win.Get = (/** @type {string} */ windowName) => newWindow(windowName);
  win.HandlePlatformFileDrop = (/** @type {string[]} */ filenames, /** @type {number} */ x, /** @type {number} */ y) =>
    handlePlatformFileDrop(call, filenames, x, y);
  return win;
}

/**
 * The back end hands over files dropped at (x, y): they go to the drop target there, if there is one.
 * @param {(method: number, args?: unknown) => Promise<any>} call
 * @param {string[]} filenames
 * @param {number} x
 * @param {number} y
 */
async function handlePlatformFileDrop(call, filenames, x, y) {
  if (!dropSupport || !dropSupport.enabled()) return;
  const target = dropSupport.targetAt(x, y);
  if (!target) return;
  const elementDetails = dropSupport.details(target);
  dropSupport.clearActive();
  await call(WindowMethods.FilesDropped, { filenames, x, y, elementDetails });
}

/** The page's own window. */
export const Window = newWindow();
