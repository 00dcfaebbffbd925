// Runs browser test files with node's test runner once chromium and the pinned node packages are there.
// Without them the tests are skipped (exit 77) with the reason, except under CI, which installs both
// (scripts/setup.sh) and so fails instead.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CHROMIUM } from "./support/harness.mjs";  // harness loads playwright-core only when it launches

const here = dirname(fileURLToPath(import.meta.url));
const missing = [];
if (!existsSync(CHROMIUM)) missing.push(`chromium (${CHROMIUM})`);
if (!existsSync(join(here, "node_modules", "playwright-core"))) missing.push("node_modules (run `npm ci` in tests/browser)");
if (missing.length > 0) {
  const reason = `browser tests skipped: missing ${missing.join(" and ")}; scripts/setup.sh installs them`;
  console.log(reason);
  process.exit(process.env.CI ? 1 : 77);
}

const files = process.argv.slice(2);
const run = spawnSync(process.execPath, ["--test", "--test-reporter=spec", ...files], { cwd: here, stdio: "inherit" });
process.exit(run.status ?? 1);
