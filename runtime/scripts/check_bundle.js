// Fails when dist/runtime.js is not what the sources build to: rebuilds into a temporary directory and
// compares the bytes.

import { mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";

let esbuild;
try {
  esbuild = await import("esbuild");
} catch {
  console.error("esbuild is not installed: run `npm ci` in runtime/");
  process.exit(1);
}
const { buildOptions, defaultOutfile } = await import("./build.js");

const dir = await mkdtemp(path.join(os.tmpdir(), "tolvy-runtime-"));
try {
  const fresh = path.join(dir, "runtime.js");
  await esbuild.build(buildOptions(fresh));
  const [built, committed] = await Promise.all([readFile(fresh), readFile(defaultOutfile).catch(() => null)]);
  if (committed === null || !built.equals(committed)) {
    console.error(`${defaultOutfile} is out of date: run \`npm run build\` in runtime/ and commit the result`);
    process.exitCode = 1;
  } else {
    console.log(`${defaultOutfile} is up to date`);
  }
} finally {
  await rm(dir, { recursive: true, force: true });
}
