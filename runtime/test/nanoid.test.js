import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { nanoid } from "../src/nanoid.js";

describe("nanoid", () => {
  it("gives IDs of the asked size drawn from the whole URL-safe alphabet", () => {
    const alphabet = "useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict";
    assert.match(nanoid(), /^[A-Za-z0-9_-]{21}$/);
    assert.equal(nanoid(8).length, 8);
    // A short ID after a long one holds only its own symbols.
    nanoid(40);
    assert.equal(nanoid(3).length, 3);
    const seen = new Set();
    const ids = new Set();
    for (let i = 0; i < 2000; i++) {
      const id = nanoid();
      ids.add(id);
      for (const c of id) seen.add(c);
    }
    assert.equal(ids.size, 2000);
    assert.deepEqual([...seen].sort(), [...alphabet].sort());
  });
});
