// Dragging the window by page elements, and resizing it from the page's edges where the window has no native
// frame to do it. The page only notices the gesture and tells the back end once ("tolvy:drag" or
// "tolvy:resize:" + edge); the native side then moves or sizes the window.

import { invoke } from "./channel.js";
import { GetFlag } from "./flags.js";
import { IsLinux, IsWindows } from "./system.js";

/** The cursor each resize edge shows. */
export const edgeCursors = Object.freeze({
  "se-resize": "nwse-resize",
  "nw-resize": "nwse-resize",
  "sw-resize": "nesw-resize",
  "ne-resize": "nesw-resize",
  "w-resize": "ew-resize",
  "e-resize": "ew-resize",
  "n-resize": "ns-resize",
  "s-resize": "ns-resize",
});

const PRIMARY = 1;
/** MouseEvent.button to its bit in MouseEvent.buttons. */
const buttonBits = [1, 4, 2, 8, 16];

export const state = {
  canDrag: false,
  dragging: false,
  resizable: false,
  canResize: false,
  resizing: false,
  /** @type {string} "" or a key of edgeCursors */
  edge: "",
  /** @type {string | null} the body's cursor while an edge's is shown */
  savedCursor: null,
  /** pressed buttons as in MouseEvent.buttons */
  buttons: 0,
  /** whether the browser's own button masks can be trusted */
  maskUsable: true,
};

/** @param {string} key @param {number} fallback */
function numberFlag(key, fallback) {
  try {
    const value = GetFlag(key);
    return typeof value === "number" && Number.isFinite(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

/** @param {string} key */
function flagSet(key) {
  try {
    return !!GetFlag(key);
  } catch {
    return false;
  }
}

/**
 * Updates the pressed buttons from the event. The event's own mask is used while the browser gives a usable
 * one; a browser whose presses or releases contradict their own mask has none, and from then on the mask is
 * kept from press and release events alone.
 * @param {MouseEvent} event
 * @returns {{pressed: number, released: number}}
 */
export function trackButtons(event) {
  const previous = state.buttons;
  const bit = buttonBits[event.button] ?? 0;
  const mask = state.maskUsable && typeof event.buttons === "number" ? event.buttons : null;
  let next = previous;
  if (event.type === "mousedown") {
    if (mask !== null && (mask & bit) === 0) state.maskUsable = false;
    next = state.maskUsable && mask !== null ? mask : previous | bit;
  } else if (event.type === "mouseup") {
    if (mask !== null && (mask & bit) !== 0) state.maskUsable = false;
    next = state.maskUsable && mask !== null ? mask : previous & ~bit;
  } else if (mask !== null) {
    next = mask;
  }
  state.buttons = next;
  return { pressed: next & ~previous, released: previous & ~next };
}

/** @param {Event} event */
function swallow(event) {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/**
 * Whether the point lies inside the element's content box: not in its padding, border or scroll bar.
 * @param {Element} element
 * @param {number} x client coordinates
 * @param {number} y
 */
export function insideContentBox(element, x, y) {
  const style = window.getComputedStyle(element);
  const rect = element.getBoundingClientRect();
  const px = (/** @type {string} */ value) => parseFloat(value) || 0;
  const borderLeft = px(style.borderLeftWidth);
  const borderTop = px(style.borderTopWidth);
  // The client area holds the padding but neither border nor scroll bar; inline boxes have none (and no
  // scroll bars), so theirs is the border box less the borders.
  const inline = style.display === "inline";
  const innerWidth = inline ? rect.width - borderLeft - px(style.borderRightWidth) : element.clientWidth;
  const innerHeight = inline ? rect.height - borderTop - px(style.borderBottomWidth) : element.clientHeight;
  const left = rect.left + borderLeft + px(style.paddingLeft);
  const top = rect.top + borderTop + px(style.paddingTop);
  const right = rect.left + borderLeft + innerWidth - px(style.paddingRight);
  const bottom = rect.top + borderTop + innerHeight - px(style.paddingBottom);
  return x >= left && x < right && y >= top && y < bottom;
}

/** @param {EventTarget | null} target */
function isDragHandle(target) {
  if (!target || typeof (/** @type {any} */ (target)).getBoundingClientRect !== "function") return false;
  const element = /** @type {Element} */ (target);
  return window.getComputedStyle(element).getPropertyValue("--tolvy-draggable").trim() === "drag";
}

/** Whether the page resizes the window: only frames without native edges need it. */
function pageResizes() {
  return state.resizable && (IsWindows() || (IsLinux() && flagSet("frameless")));
}

/**
 * The resize edge at the point, corners first.
 * @param {number} x client coordinates
 * @param {number} y
 */
export function edgeAt(x, y) {
  const width = numberFlag("system.resizeHandleWidth", 5);
  const height = numberFlag("system.resizeHandleHeight", 5);
  const extra = numberFlag("resizeCornerExtra", 10);
  // The content area, without scroll bars.
  const root = document.documentElement;
  const toRight = root.clientWidth - x;
  const toBottom = root.clientHeight - y;

  const leftBorder = x < width;
  const rightBorder = toRight < width;
  const topBorder = y < height;
  const bottomBorder = toBottom < height;
  const leftCorner = x < width + extra;
  const rightCorner = toRight < width + extra;
  const topCorner = y < height + extra;
  const bottomCorner = toBottom < height + extra;

  if (!leftCorner && !rightCorner && !topCorner && !bottomCorner) return "";
  if (rightCorner && bottomCorner) return "se-resize";
  if (leftCorner && bottomCorner) return "sw-resize";
  if (leftCorner && topCorner) return "nw-resize";
  if (topCorner && rightCorner) return "ne-resize";
  if (leftBorder) return "w-resize";
  if (topBorder) return "n-resize";
  if (bottomBorder) return "s-resize";
  if (rightBorder) return "e-resize";
  return "";
}

/** Shows the edge's cursor, or the body's own again for none. @param {string} edge */
function setEdge(edge) {
  if (edge === state.edge) return;
  const body = document.body;
  if (edge) {
    if (!state.edge) state.savedCursor = body ? body.style.cursor : "";
    if (body) body.style.cursor = /** @type {Record<string, string>} */ (edgeCursors)[edge];
  } else if (body) {
    body.style.cursor = state.savedCursor ?? "";
    state.savedCursor = null;
  }
  state.edge = edge;
}

/** @param {MouseEvent} event */
export function handleMouse(event) {
  const { pressed, released } = trackButtons(event);

  if ((state.resizing && (pressed || released)) ||
      (state.dragging && (pressed || event.button !== 0))) {
    swallow(event);
  }

  if (released & PRIMARY) {
    state.canDrag = false;
    state.dragging = false;
    state.canResize = false;
    state.resizing = false;
    return;
  }

  if (pressed & PRIMARY) {
    state.canDrag = false;
    state.canResize = false;
    // A double click starts nothing; on Windows the native side tells them apart.
    if (!IsWindows() && event.detail !== 1) return;
    if (state.edge) {
      state.canResize = true;
    } else {
      state.canDrag = isDragHandle(event.target) &&
        insideContentBox(/** @type {Element} */ (event.target), event.clientX, event.clientY);
    }
    return;
  }

  if (event.type !== "mousemove") return;
  if (state.canResize && state.edge) {
    state.resizing = true;
    invoke("tolvy:resize:" + state.edge);
  } else if (state.canDrag) {
    state.dragging = true;
    invoke("tolvy:drag");
  }
  state.canDrag = false;
  state.canResize = false;
  if (state.dragging || state.resizing) return;

  setEdge(pageResizes() ? edgeAt(event.clientX, event.clientY) : "");
}

/** Clicks and menus belong to the gesture while one runs. @param {MouseEvent} event */
function onSwallowedWhileGesture(event) {
  if (state.dragging || state.resizing) swallow(event);
}

/** The back end tells whether the window may be resized; false ends a resize gesture. @param {boolean} resizable */
export function setResizable(resizable) {
  state.resizable = !!resizable;
  if (!state.resizable) {
    state.resizing = false;
    state.canResize = false;
    setEdge("");
  }
}

/** Phones and tablets have no window to drag. */
function isMobile() {
  const env = /** @type {any} */ (window)._tolvy?.environment;
  if (env && (env.OS === "ios" || env.OS === "android")) return true;
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent ?? "";
  return /Android|iPhone|iPad|iPod|Mobile|Tablet|Silk|Kindle|BlackBerry|Opera Mini|IEMobile/i.test(agent);
}

let installed = false;

/** Installs the mouse handlers once, in the capture phase, so that the page's own handlers come second. */
export function installMouseHandlers() {
  if (installed) return;
  installed = true;
  for (const type of ["mousedown", "mousemove", "mouseup"]) {
    window.addEventListener(type, /** @type {EventListener} */ (handleMouse), { capture: true });
  }
  for (const type of ["click", "contextmenu", "dblclick"]) {
    window.addEventListener(type, onSwallowedWhileGesture, { capture: true });
  }
}

export const RETRY_INTERVAL_MS = 50;
export const RETRY_LIMIT = 100;

/**
 * Installs the handlers once the bootstrap's environment tells the platform; mobile systems get none. After
 * RETRY_LIMIT tries without an environment they are installed as on a desktop.
 * @param {number} [tries]
 */
export function installWhenReady(tries = 0) {
  if (installed || typeof window === "undefined") return;
  const known = !!(/** @type {any} */ (window)._tolvy?.environment);
  if (!known && tries < RETRY_LIMIT) {
    setTimeout(() => installWhenReady(tries + 1), RETRY_INTERVAL_MS);
    return;
  }
  if (isMobile()) return;
  installMouseHandlers();
}
