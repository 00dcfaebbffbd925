// The page's half of the engine benchmark, shared by the bare engine's page and the application's: the same
// calls in the same order, through whichever call function the page passes in. The native side takes every
// time (script timers are clamped to a millisecond); the page only makes the calls.
//
// call(name, text) resolves to the answer's text. Phases, in order: Ready (the page is up), Warm, Seq (one
// call at a time), Burst (64 in flight), Echo (1 MiB there and back, one at a time), Done. A wrong answer is
// reported through Fail and ends the run. With ?large=<MiB> (the application's page only), Burst and Echo give
// way to one runtime call of that many MiB posted whole, as a single request, between LargeStart and LargeEnd.
export async function run(call) {
  const query = new URLSearchParams(location.search);
  const count = (name, fallback) => Number(query.get(name) ?? fallback);
  const fail = (what) => call("Fail", what).finally(() => { throw new Error(what); });
  const greet = async (phase) => {
    const answer = await call(phase, "Bob");
    if (answer !== "Hello, Bob!") await fail(`${phase} answered ${String(answer).slice(0, 80)}`);
  };

  await call("Ready", "");
  for (let i = count("warm", 300); i > 0; i--) await greet("Warm");
  for (let i = count("seq", 2000); i > 0; i--) await greet("Seq");

  const large = count("large", 0);
  if (large > 0) {
    const head = '{"object":0,"method":0,"args":{"call-id":"large","methodName":"main.EngineBenchService.Large","args":["';
    const length = large * (1 << 20) - head.length - 4;
    const body = head + "x".repeat(length) + '"]}}';
    await call("LargeStart", "Bob");
    let answer;
    try {
      const reply = await fetch("/tolvy/runtime", { method: "POST", body });
      answer = `${reply.status} ${await reply.text()}`;
    } catch (error) {
      answer = String(error);
    }
    await call("LargeEnd", "Bob");
    if (answer !== `200 ${length}`) await fail(`Large answered ${answer.slice(0, 80)}`);
    return call("Done", "");
  }

  let left = count("burst", 20000);
  const caller = async () => {
    while (left > 0) {
      left--;
      await greet("Burst");
    }
  };
  await Promise.all(Array.from({ length: count("inflight", 64) }, caller));

  // 1 MiB of text, every line different so that nothing on the way can shortcut a repeated byte.
  let big = "";
  for (let i = 0; big.length < 1 << 20; i++) big += `line ${i} of the echo payload, padded to a size\n`;
  big = big.slice(0, 1 << 20);
  for (let i = count("echo", 30); i > 0; i--) {
    const answer = await call("Echo", big);
    if (answer !== big) await fail(`Echo answered ${String(answer).length} characters`);
  }
  await call("Done", "");
}
