// A small stand-in for the document and the window's DOM side: elements with attributes, classes, computed
// custom properties (inherited from the parent as CSS does), listeners and a laid-out box; enough for the
// page-side modules that read the document. Layout-faithful behaviour is checked in a real browser.

export class FakeEvent {
  /** @param {string} type @param {Record<string, any>} [init] */
  constructor(type, init = {}) {
    this.type = type;
    this.defaultPrevented = false;
    this.stopped = false;
    Object.assign(this, init);
  }

  preventDefault() {
    this.defaultPrevented = true;
  }

  stopImmediatePropagation() {
    this.stopped = true;
  }
}

class Listeners {
  constructor() {
    /** @type {{type: string, listener: Function, capture: boolean}[]} */
    this.entries = [];
  }

  /** @param {string} type @param {Function} listener @param {any} [options] */
  addEventListener(type, listener, options) {
    const capture = typeof options === "boolean" ? options : !!options?.capture;
    const signal = typeof options === "object" ? options?.signal : undefined;
    if (signal?.aborted) return;
    const entry = { type, listener, capture };
    this.entries.push(entry);
    signal?.addEventListener("abort", () => {
      this.entries = this.entries.filter((e) => e !== entry);
    });
    if (typeof options === "object" && options?.once) {
      const original = entry.listener;
      entry.listener = (/** @type {any} */ event) => {
        this.entries = this.entries.filter((e) => e !== entry);
        original(event);
      };
    }
  }

  /** @param {string} type @param {Function} listener */
  removeEventListener(type, listener) {
    this.entries = this.entries.filter((e) => !(e.type === type && e.listener === listener));
  }

  /** Calls the listeners of the event's type in order until one stops it. @param {FakeEvent} event */
  dispatchEvent(event) {
    for (const entry of this.entries.filter((e) => e.type === event.type)) {
      entry.listener(event);
      if (event.stopped) break;
    }
    return !event.defaultPrevented;
  }

  /** @param {string} type */
  count(type) {
    return this.entries.filter((e) => e.type === type).length;
  }
}

export class FakeElement extends Listeners {
  /**
   * @param {string} tagName
   * @param {{attributes?: Record<string, string>, style?: Record<string, string>, parent?: FakeElement | null,
   *          box?: {left: number, top: number, width: number, height: number, border?: number, padding?: number, scrollbar?: number, display?: string},
   *          props?: Record<string, any>}} [init]
   */
  constructor(tagName, init = {}) {
    super();
    this.tagName = tagName.toUpperCase();
    /** @type {Map<string, string>} */
    this.attributeMap = new Map(Object.entries(init.attributes ?? {}));
    /** Custom properties set on this element; the others are inherited. */
    this.customProperties = init.style ?? {};
    this.parentElement = init.parent ?? null;
    this.box = { border: 0, padding: 0, scrollbar: 0, left: 0, top: 0, width: 100, height: 100, ...init.box };
    this.style = { cursor: "" };
    this.isContentEditable = false;
    Object.assign(this, init.props ?? {});
    const classes = new Set((this.attributeMap.get("class") ?? "").split(/\s+/).filter(Boolean));
    const sync = () => this.attributeMap.set("class", [...classes].join(" "));
    this.classList = {
      add: (/** @type {string} */ c) => void (classes.add(c), sync()),
      remove: (/** @type {string} */ c) => void (classes.delete(c), sync()),
      contains: (/** @type {string} */ c) => classes.has(c),
      [Symbol.iterator]: () => classes[Symbol.iterator](),
    };
  }

  get id() {
    return this.attributeMap.get("id") ?? "";
  }

  get attributes() {
    return [...this.attributeMap].map(([name, value]) => ({ name, value }));
  }

  /** @param {string} name */
  getAttribute(name) {
    return this.attributeMap.has(name) ? /** @type {string} */ (this.attributeMap.get(name)) : null;
  }

  /** @param {string} name @param {string} value */
  setAttribute(name, value) {
    this.attributeMap.set(name, value);
  }

  /** @param {string} property */
  customProperty(property) {
    for (let e = /** @type {FakeElement | null} */ (this); e; e = e.parentElement) {
      if (property in e.customProperties) return e.customProperties[property];
    }
    return "";
  }

  /** Only attribute selectors, "[name]", joined by commas. @param {string} selector */
  matches(selector) {
    return selector.split(",").some((part) => this.attributeMap.has(part.trim().slice(1, -1)));
  }

  /** @param {string} selector */
  closest(selector) {
    for (let e = /** @type {FakeElement | null} */ (this); e; e = e.parentElement) {
      if (e.matches(selector)) return e;
    }
    return null;
  }

  /** @param {any} node */
  contains(node) {
    for (let e = node; e; e = e.parentElement) if (e === this) return true;
    return false;
  }

  get clientLeft() {
    return this.box.border;
  }

  get clientTop() {
    return this.box.border;
  }

  // Inline boxes have no client area.
  get clientWidth() {
    return this.box.display === "inline" ? 0 : this.box.width - 2 * this.box.border - this.box.scrollbar;
  }

  get clientHeight() {
    return this.box.display === "inline" ? 0 : this.box.height - 2 * this.box.border - this.box.scrollbar;
  }

  getBoundingClientRect() {
    const { left, top, width, height } = this.box;
    return { left, top, width, height, right: left + width, bottom: top + height };
  }
}

/**
 * Installs document and the DOM side of window (which must exist) with the given elements.
 * @param {FakeElement[]} elements in document order
 * @param {{width?: number, height?: number, readyState?: string}} [viewport]
 */
export function installDom(elements = [], viewport = {}) {
  const doc = new Listeners();
  const body = new FakeElement("body");
  const documentNode = Object.assign(doc, {
    readyState: viewport.readyState ?? "complete",
    body,
    documentElement: { clientWidth: viewport.width ?? 800, clientHeight: viewport.height ?? 600 },
    head: { appendChild: () => {} },
    createElement: () => ({}),
    elements,
    /** @type {(x: number, y: number) => FakeElement | null} */
    elementFromPoint: (x, y) => {
      // The last element in document order whose box holds the point: children come after their parents.
      const hits = elements.filter(({ box }) => x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height);
      return hits.at(-1) ?? null;
    },
    /** @param {string} selector */
    querySelectorAll: (selector) => elements.filter((e) => e.matches(selector)),
  });
  globalThis.document = /** @type {any} */ (documentNode);

  const win = /** @type {any} */ (globalThis.window);
  const listeners = new Listeners();
  win.addEventListener = listeners.addEventListener.bind(listeners);
  win.removeEventListener = listeners.removeEventListener.bind(listeners);
  win.dispatchEvent = listeners.dispatchEvent.bind(listeners);
  win.listeners = listeners;
  win.selection = { text: "", ranges: /** @type {FakeElement[]} */ ([]) };
  win.getSelection = () => ({
    toString: () => win.selection.text,
    rangeCount: win.selection.ranges.length,
    getRangeAt: (/** @type {number} */ i) => ({ intersectsNode: (/** @type {any} */ node) => win.selection.ranges[i] === node }),
  });
  win.getComputedStyle = (/** @type {FakeElement} */ element) => ({
    getPropertyValue: (/** @type {string} */ property) => element.customProperty(property),
    paddingLeft: `${element.box.padding}px`,
    paddingTop: `${element.box.padding}px`,
    paddingRight: `${element.box.padding}px`,
    paddingBottom: `${element.box.padding}px`,
    borderLeftWidth: `${element.box.border}px`,
    borderTopWidth: `${element.box.border}px`,
    borderRightWidth: `${element.box.border}px`,
    borderBottomWidth: `${element.box.border}px`,
    display: element.box.display ?? "block",
  });
  return documentNode;
}
