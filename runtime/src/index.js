// Entry of the page-side runtime. Loading it connects the page to the back end: the event entry, the message
// channel and the client ID go into window._tolvy, the back end hears that the runtime is ready, and page
// script finds the API in window.tolvy.

import * as api from "./api.js";
import { clientId, setTransport } from "./caller.js";
import { installMessageChannel, invoke } from "./channel.js";
import { newHostBridgeTransport } from "./host_bridge.js";
import { dispatchTolvyEvent } from "./listeners.js";
import { loadOptionalScript } from "./optional_script.js";

export * from "./api.js";

function start() {
  const internal = (window._tolvy = window._tolvy || {});
  internal.dispatchTolvyEvent = dispatchTolvyEvent;

  // The host's own objects in window.tolvy are looked at before window.tolvy becomes the API.
  if (typeof window.tolvy?.invokeAsync === "function") {
    setTransport(newHostBridgeTransport(window.tolvy, window));
  }
  installMessageChannel(window);
  internal.invoke = invoke;
  internal.clientId = clientId;

  invoke("tolvy:runtime:ready");
  void loadOptionalScript("/tolvy/custom.js");
  window.tolvy = { ...api };
  console.log("Tolvy Runtime Loaded");
}

start();
