// Round trips per second in a real browser against the C++ back end: chromium calls the example's Greet
// with the page runtime (Call.ByName), one at a time and 16 in flight, through the browser test host
// (tests/browser/host). Beside it, in alternating rounds of the same run, the page fetches a static asset
// that the back end serves from the same host (/static.txt), and a reply of the host alone that never
// enters the back end (/.browser-host/ping). Each figure is the median of the rounds.
//
// Large payloads: the page sends 1 MiB of text to an echo method (BrowserTestService.Echo, through the page
// runtime, which sends a body of that size in pieces) and takes it back, beside a fetch of 1 MiB that the
// back end serves from memory (/bench/static.txt, BenchAssetService), in alternating rounds of --large
// operations each; the figures are milliseconds per operation.
//
//   node bench/browser_bench.mjs [--rounds N] [--count N] [--large N]
//
// Needs the default preset's build (or TOLVY_BROWSER_HOST) and `npm ci` in tests/browser.
import { parseArgs } from "node:util";
import { launchBrowser, openRuntimePage, startHost } from "../tests/browser/support/harness.mjs";

const { values } = parseArgs({
  options: {
    rounds: { type: "string", default: "5" },
    count: { type: "string", default: "1000" },
    large: { type: "string", default: "20" },
  },
});
const rounds = Number(values.rounds);
const count = Number(values.count);
const largeCount = Number(values.large);
const LARGE_SIZE = 1 << 20;
const largeKinds = ["echo", "static1m"];
const largeLabels = {
  echo: 'Call.ByName("main.BrowserTestService.Echo") 1 MiB',
  static1m: "fetch /bench/static.txt (1 MiB, back end)",
};
const IN_FLIGHT = 16;
const kinds = ["call", "static", "ping"];
const labels = {
  call: 'Call.ByName("main.GreetService.Greet")',
  static: "fetch /static.txt (back end's asset)",
  ping: "fetch /.browser-host/ping (host only)",
};

/** Runs count operations of kind, inFlight at a time, in the page; returns operations per second. */
function measure(page, kind, inFlight, n) {
  return page.evaluate(async ({ kind, inFlight, n }) => {
    const ops = {
      call: async () => {
        const reply = await window.tolvy.Call.ByName("main.GreetService.Greet", "Bench");
        if (reply !== "Hello, Bench!") throw new Error(`unexpected reply ${reply}`);
      },
      static: async () => {
        const reply = await fetch("/static.txt", { cache: "no-store" });
        if (!reply.ok) throw new Error(`static asset: ${reply.status}`);
        await reply.text();
      },
      ping: async () => {
        const reply = await fetch("/.browser-host/ping", { cache: "no-store" });
        if (!reply.ok) throw new Error(`ping: ${reply.status}`);
        await reply.text();
      },
    };
    const op = ops[kind];
    let started = 0;
    const worker = async () => {
      while (started < n) {
        started++;
        await op();
      }
    };
    const begin = performance.now();
    await Promise.all(Array.from({ length: inFlight }, worker));
    return n / ((performance.now() - begin) / 1000);
  }, { kind, inFlight, n });
}

/** Runs n operations of kind one after another in the page; returns milliseconds per operation. */
function measureLarge(page, kind, n) {
  return page.evaluate(async ({ kind, n, size }) => {
    const text = "abcdefghijklmnopqrstuvwxyz ".repeat(Math.ceil(size / 27)).slice(0, size);
    const ops = {
      echo: async () => {
        const reply = await window.tolvy.Call.ByName("main.BrowserTestService.Echo", text);
        if (reply !== text) throw new Error(`echo: a reply of ${reply.length} characters`);
      },
      static1m: async () => {
        const reply = await fetch("/bench/static.txt", { cache: "no-store" });
        if (!reply.ok) throw new Error(`1 MiB asset: ${reply.status}`);
        const body = await reply.text();
        if (body.length !== size) throw new Error(`1 MiB asset: ${body.length} characters`);
      },
    };
    const begin = performance.now();
    for (let i = 0; i < n; i++) await ops[kind]();
    return (performance.now() - begin) / n;
  }, { kind, n, size: LARGE_SIZE });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const host = await startHost();
const browser = await launchBrowser();
try {
  const { page } = await openRuntimePage(browser.context, host.url);
  const samples = {};
  for (const kind of kinds) {
    samples[kind] = { 1: [], [IN_FLIGHT]: [] };
    await measure(page, kind, IN_FLIGHT, Math.min(count, 200));  // warm-up
  }
  for (let round = 0; round < rounds; round++) {
    // Alternate the order, so that drift on a shared machine spreads over all kinds.
    const order = round % 2 === 0 ? kinds : [...kinds].reverse();
    for (const kind of order) {
      for (const inFlight of [1, IN_FLIGHT]) samples[kind][inFlight].push(await measure(page, kind, inFlight, count));
    }
  }

  const version = browser.context.browser()?.version() ?? "chromium";
  console.log(`browser round trips per second: chromium ${version}, ${rounds} rounds of ${count}, median`);
  console.log(`${"".padEnd(42)}${"sequential".padStart(12)}${`${IN_FLIGHT} in flight`.padStart(14)}`);
  const rate = {};
  for (const kind of kinds) {
    rate[kind] = { 1: median(samples[kind][1]), [IN_FLIGHT]: median(samples[kind][IN_FLIGHT]) };
    console.log(`${labels[kind].padEnd(42)}${rate[kind][1].toFixed(0).padStart(12)}${rate[kind][IN_FLIGHT].toFixed(0).padStart(14)}`);
  }
  for (const base of ["static", "ping"]) {
    const ratio = (m) => (rate.call[m] / rate[base][m]).toFixed(2);
    console.log(`${`Greet / ${base} (ratio of rates)`.padEnd(42)}${ratio(1).padStart(12)}${ratio(IN_FLIGHT).padStart(14)}`);
  }

  const large = {};
  for (const kind of largeKinds) {
    large[kind] = [];
    await measureLarge(page, kind, 3);  // warm-up
  }
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? largeKinds : [...largeKinds].reverse();
    for (const kind of order) large[kind].push(await measureLarge(page, kind, largeCount));
  }
  console.log(`\nlarge payloads: ${rounds} rounds of ${largeCount}, median milliseconds per operation`);
  for (const kind of largeKinds) {
    const all = large[kind].map((ms) => ms.toFixed(2)).join(" ");
    console.log(`${largeLabels[kind].padEnd(50)}${median(large[kind]).toFixed(2).padStart(10)}   (rounds: ${all})`);
  }
  const echoRatio = median(large.echo) / median(large.static1m);
  console.log(`${"echo / fetch (ratio of times)".padEnd(50)}${echoRatio.toFixed(2).padStart(10)}`);
} finally {
  await browser.close();
  await host.stop();
}
