// Runtime actions declared in markup: an element with "tml-event", "tml-window" or "tml-openurl" (each also
// as "data-" + name) emits an event, calls a window method or opens a URL when its trigger events fire,
// after an optional confirmation.

import * as Browser from "./browser.js";
import * as Dialogs from "./dialogs.js";
import { Emit } from "./events.js";
import { Window } from "./window.js";

const actions = ["tml-event", "tml-window", "tml-openurl"];
const selector = actions.flatMap((name) => [`[${name}]`, `[data-${name}]`]).join(",");

/**
 * The attribute's value, under its own name or with the "data-" prefix; null when the element has neither.
 * @param {Element} element
 * @param {string} name
 */
function attribute(element, name) {
  return element.getAttribute(name) ?? element.getAttribute(`data-${name}`);
}

/** @param {Element} element */
async function confirmed(element) {
  const message = attribute(element, "tml-confirm");
  if (message === null) return true;
  const answer = await Dialogs.Question({
    Title: "Confirm",
    Message: message,
    Detached: false,
    Buttons: [{ Label: "Yes" }, { Label: "No", IsDefault: true }],
  });
  return answer === "Yes";
}

/**
 * The element's actions, in their fixed order. Failures go to the console: they have no caller to reach.
 * @param {Element} element
 */
async function run(element) {
  if (!(await confirmed(element))) return;

  const eventName = attribute(element, "tml-event");
  if (eventName !== null) {
    await Emit(eventName, null).catch((err) => console.error(`tml-event '${eventName}' failed:`, err));
  }

  const method = attribute(element, "tml-window");
  if (method !== null) {
    const targetName = attribute(element, "tml-target-window") ?? "";
    const win = /** @type {Record<string, unknown>} */ (targetName ? Window.Get(targetName) : Window);
    // Only the window object's own methods: names such as "constructor" or "__proto__" call nothing.
    const fn = Object.hasOwn(win, method) ? win[method] : undefined;
    if (typeof fn !== "function") {
      console.error(`tml-window: the window object has no method '${method}'`);
    } else {
      await Promise.resolve()
        .then(() => fn())
        .catch((err) => console.error(`tml-window '${method}' failed:`, err));
    }
  }

  const url = attribute(element, "tml-openurl");
  if (url !== null) {
    await Browser.OpenURL(url).catch((err) => console.error(`tml-openurl '${url}' failed:`, err));
  }
}

/** @type {AbortController | null} */
let controller = null;
/** @type {{element: Element, type: string, listener: EventListener}[]} */
let registered = [];

/** Removes every listener added so far. */
function removeListeners() {
  controller?.abort();
  controller = null;
  for (const { element, type, listener } of registered) element.removeEventListener(type, listener);
  registered = [];
}

/** Scans the document and adds a listener per element and trigger. */
function addListeners() {
  const signal = typeof AbortController === "function" ? (controller = new AbortController()).signal : undefined;
  for (const element of Array.from(document.querySelectorAll(selector))) {
    const triggers = (attribute(element, "tml-trigger") ?? "").split(/\s+/).filter(Boolean);
    /** @type {EventListener} */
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

/** Scans the document again, dropping the listeners of the previous scan. */
export function Reload() {
  removeListeners();
  addListeners();
}

/** Adds the listeners once the document is ready. */
export function Enable() {
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", Reload, { once: true });
  } else {
    Reload();
  }
}
