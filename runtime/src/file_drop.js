// Files dragged over and dropped on the page. Drags of the page's own DOM carry the "Files" type; native
// drags are reported by the back end through the entries in window._tolvy. Either way the nearest element
// marked as a drop target under the pointer shows the active class, and dropped files never navigate the page.

import { GetFlag } from "./flags.js";
import { Window, setDropSupport } from "./window.js";

export const DROP_TARGET_ATTRIBUTE = "data-file-drop-target";
export const DROP_TARGET_ACTIVE_CLASS = "file-drop-target-active";

/** Whether files may be dropped; read at each use, the back end sets it after every navigation. */
export function fileDropEnabled() {
  try {
    return GetFlag("enableFileDrop") !== false;
  } catch {
    return true;
  }
}

/** @type {Element | null} */
let activeTarget = null;
let nativeDragActive = false;

/**
 * The nearest drop target at the point in the viewport: the element there or one of its ancestors.
 * @param {number} x
 * @param {number} y
 * @returns {Element | null}
 */
export function dropTargetAt(x, y) {
  const element = document.elementFromPoint(x, y);
  return element ? element.closest(`[${DROP_TARGET_ATTRIBUTE}]`) : null;
}

/** @param {Element | null} target */
function setActive(target) {
  if (activeTarget === target) return;
  activeTarget?.classList.remove(DROP_TARGET_ACTIVE_CLASS);
  activeTarget = target;
  activeTarget?.classList.add(DROP_TARGET_ACTIVE_CLASS);
}

export function clearActive() {
  setActive(null);
}

/**
 * What the back end learns about the element that files were dropped on.
 * @param {Element} target
 */
export function elementDetails(target) {
  /** @type {Record<string, string>} */
  const attributes = {};
  for (const attribute of Array.from(target.attributes)) attributes[attribute.name] = attribute.value;
  return { id: target.id, classList: Array.from(target.classList), attributes };
}

/** @param {DragEvent} event */
function carriesFiles(event) {
  const types = event.dataTransfer?.types;
  return !!types && Array.from(types).includes("Files");
}

/** @param {DragEvent} event @param {"copy" | "none"} effect */
function showEffect(event, effect) {
  if (event.dataTransfer) event.dataTransfer.dropEffect = effect;
}

/** dragenter and dragover. @param {DragEvent} event */
function onDragOver(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  const target = dropTargetAt(event.clientX, event.clientY);
  setActive(target);
  showEffect(event, target ? "copy" : "none");
}

/** @param {DragEvent} event */
function onDragLeave(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  const to = /** @type {Node | null} */ (event.relatedTarget);
  // Leaving for nowhere is leaving the document; leaving the target for an element outside it leaves the target.
  if (to === null || (activeTarget !== null && !activeTarget.contains(to))) clearActive();
}

/** @param {DragEvent} event */
function onDrop(event) {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (!fileDropEnabled()) {
    showEffect(event, "none");
    return;
  }
  clearActive();
}

/** The back end's reports of a native drag over the window. */
export function handleDragEnter() {
  if (!fileDropEnabled()) return;
  nativeDragActive = true;
}

/** @param {number} x @param {number} y */
export function handleDragOver(x, y) {
  if (!fileDropEnabled() || !nativeDragActive) return;
  setActive(dropTargetAt(x, y));
}

export function handleDragLeave() {
  nativeDragActive = false;
  clearActive();
}

/**
 * Listens on the document and gives window._tolvy the entries the back end calls.
 * @param {Record<string, any>} internal window._tolvy
 */
export function installFileDrop(internal) {
  setDropSupport({
    enabled: fileDropEnabled,
    targetAt: dropTargetAt,
    details: elementDetails,
    clearActive: () => {
      nativeDragActive = false;
      clearActive();
    },
  });
  internal.handlePlatformFileDrop = Window.HandlePlatformFileDrop;
  internal.handleDragEnter = handleDragEnter;
  internal.handleDragOver = handleDragOver;
  internal.handleDragLeave = handleDragLeave;
  if (typeof document === "undefined") return;
  document.addEventListener("dragenter", onDragOver);
  document.addEventListener("dragover", onDragOver);
  document.addEventListener("dragleave", onDragLeave);
  document.addEventListener("drop", onDrop);
}
