// Identifiers for client, call and chunk IDs. They only need to be unique within one page's traffic, so the
// page's ordinary random source serves; nothing secret depends on them.

const alphabet = "useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict";

/** @returns {string} 21 symbols of the URL-safe alphabet */
export function nanoid(size = 21) {
  let id = "";
  for (let i = 0; i < size; i++) {
    id += alphabet[(Math.random() * 64) | 0];
  }
  return id;
}
