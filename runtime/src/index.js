// Entry of the page-side runtime. Loading it connects the page to the back end: the event entry, the drag
// state, the message channel, the client ID and the file-drop entries go into window._tolvy, the back end
// hears that the runtime is ready, page script finds the API in window.tolvy, and the markup attributes are
// scanned once the document is ready.

import * as api from "./api.js";
import { clientId, setTransport } from "./caller.js";
import { installMessageChannel, invoke } from "./channel.js";
import { installContextMenu } from "./context_menu.js";
import { installWhenReady, setResizable } from "./drag.js";
import { installFileDrop } from "./file_drop.js";
import { newHostBridgeTransport } from "./host_bridge.js";
import { dispatchTolvyEvent } from "./listeners.js";
import { loadOptionalScript } from "./optional_script.js";
import * as TML from "./tml.js";

export * from "./api.js";

function start() {
  const internal = (window._tolvy = window._tolvy || {});
  internal.dispatchTolvyEvent = dispatchTolvyEvent;
  internal.setResizable = setResizable;
  installWhenReady();
  installContextMenu();

  // The host's own objects in window.tolvy are looked at before window.tolvy becomes the API.
  if (typeof window.tolvy?.invokeAsync === "function") {
    setTransport(newHostBridgeTransport(window.tolvy, window));
  }
  installMessageChannel(window);
  internal.invoke = invoke;
  internal.clientId = clientId;
  installFileDrop(internal);

  invoke("tolvy:runtime:ready");
  void loadOptionalScript("/tolvy/custom.js");
  window.tolvy = { ...api };
  TML.Enable();
  console.log("Tolvy Runtime Loaded");
}

start();
