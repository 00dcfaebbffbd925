// The page's context-menu policy: elements may name a context menu of the back end; otherwise the browser's
// own menu shows only where it helps (editable text and selections) or where the page or a debug build asks.

import { newRuntimeCaller } from "./caller.js";
import { ContextMenuMethods, objectNames } from "./numbers.js";
import { IsDebug } from "./system.js";

const call = newRuntimeCaller(objectNames.ContextMenu);

/** Input types whose value is text the user edits or selects. */
const textInputTypes = new Set(["", "text", "search", "url", "tel", "password", "email", "number"]);

/** @param {Element} element @param {string} property */
function customProperty(element, property) {
  return window.getComputedStyle(element).getPropertyValue(property).trim();
}

/**
 * Whether the browser's menu is of use on the element: editable content, part of a selection, or a text
 * field that has a selection or can be edited.
 * @param {Element} element
 */
function browserMenuUseful(element) {
  if (/** @type {HTMLElement} */ (element).isContentEditable) return true;

  const selection = window.getSelection?.();
  if (selection && selection.toString().length > 0) {
    for (let i = 0; i < selection.rangeCount; i++) {
      if (selection.getRangeAt(i).intersectsNode(element)) return true;
    }
  }

  const tag = element.tagName;
  const field = /** @type {HTMLInputElement | HTMLTextAreaElement} */ (element);
  if (tag === "TEXTAREA" || (tag === "INPUT" && textInputTypes.has((field.getAttribute("type") ?? "").toLowerCase()))) {
    let selected = false;
    try {
      selected = field.selectionStart !== null && field.selectionStart < /** @type {number} */ (field.selectionEnd);
    } catch {
      // Some input types have no selection.
    }
    return selected || (!field.readOnly && !field.disabled);
  }
  return false;
}

/** @param {MouseEvent} event */
export function onContextMenu(event) {
  const target = event.target;
  if (!target || typeof (/** @type {any} */ (target)).getAttribute !== "function") return;
  const element = /** @type {Element} */ (target);

  const menu = customProperty(element, "--custom-contextmenu");
  if (menu) {
    event.preventDefault();
    const args = { id: menu, x: event.clientX, y: event.clientY, data: customProperty(element, "--custom-contextmenu-data") };
    call(ContextMenuMethods.Open, args).catch((err) => console.error("Unable to open the context menu:", err));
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

export function installContextMenu() {
  window.addEventListener("contextmenu", onContextMenu);
}
