// Bundles src/ into the one ES module that the back end serves as /tolvy/runtime.js.
// Usage: node scripts/build.js [--outfile PATH]   (default dist/runtime.js)

import * as esbuild from "esbuild";
import { fileURLToPath } from "node:url";
import path from "node:path";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

/** The options are fixed so that the same sources always give the same bytes. @param {string} outfile */
export function buildOptions(outfile) {
  return {
    absWorkingDir: root,
    entryPoints: ["src/index.js"],
    outfile,
    bundle: true,
    format: /** @type {const} */ ("esm"),
    platform: /** @type {const} */ ("browser"),
    target: ["es2022"],
    charset: /** @type {const} */ ("utf8"),
    legalComments: /** @type {const} */ ("none"),
    sourcemap: false,
    logLevel: /** @type {const} */ ("warning"),
  };
}

export const defaultOutfile = path.join(root, "dist", "runtime.js");

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf("--outfile");
  const outfile = at >= 0 ? path.resolve(process.argv[at + 1]) : defaultOutfile;
  await esbuild.build(buildOptions(outfile));
}
