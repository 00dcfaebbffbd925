// Identifiers for client, call and chunk IDs. They only need to be unique within one page's traffic, so the
// page's ordinary random source serves; nothing secret depends on them.

const alphabet = "useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict";

// One call's symbols, joined once: adding them to a string one at a time costs a string per symbol, and
// every binding call makes an ID.
/** @type {string[]} */
const symbols = [];

/** @returns {string} `size` symbols of the URL-safe alphabet (21 by default) */
export function nanoid(size = 21) {
  symbols.length = size;
  for (let i = 0; i < size; i++) {
    symbols[i] = alphabet[(Math.random() * 64) | 0];
  }
  return symbols.join("");
}
