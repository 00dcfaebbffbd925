// The browser host's stand-in for the web view around the page. Messages that page script posts to the
// "external" handler go to the host, one after another; scripts that the back end runs in the web view come
// back from the host and run here, in order, in the page's global scope. The host adds this script to every
// document it serves, before the document's own scripts.
(() => {
  const page = new URL(document.currentScript.src).searchParams.get("page");
  const base = "/.browser-host/";
  let delivered = Promise.resolve();

  const external = {
    postMessage(message) {
      const body = JSON.stringify(message === undefined ? null : message);
      delivered = delivered
        .then(() => fetch(`${base}message?page=${page}`, { method: "POST", body }))
        .then((reply) => {
          if (!reply.ok) console.error(`browser host: message refused (${reply.status})`);
        })
        .catch((err) => console.error("browser host: message not delivered:", err));
    },
  };
  window.webkit = { messageHandlers: { external } };

  async function runScripts() {
    for (let next = 0; ;) {
      const reply = await fetch(`${base}scripts?page=${page}&from=${next}`);
      if (!reply.ok) return;  // another page replaced this one
      const scripts = await reply.json();
      for (const script of scripts) {
        try {
          (0, eval)(script);
        } catch (err) {
          console.error("browser host: a script of the back end failed:", err);
        }
      }
      next += scripts.length;
    }
  }
  runScripts().catch((err) => console.error("browser host: scripts no longer arrive:", err));

  // The web view has finished the navigation: the host runs what the window runs then.
  addEventListener("load", () => {
    fetch(`${base}loaded?page=${page}`, { method: "POST" })
      .catch((err) => console.error("browser host: load not reported:", err));
  });
})();
