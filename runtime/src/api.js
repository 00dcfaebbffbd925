// The runtime's public namespace: the module's exports and, once loaded, window.tolvy.

export * as Application from "./application.js";
export * as Browser from "./browser.js";
export * as Call from "./calls.js";
export * as Clipboard from "./clipboard.js";
export * as Create from "./create.js";
export * as Dialogs from "./dialogs.js";
export * as Events from "./events.js";
export * as Flags from "./flags.js";
export * as IOS from "./ios.js";
export * as Android from "./android.js";
export * as Screens from "./screens.js";
export * as System from "./system.js";
export * as TML from "./tml.js";
export * as Updater from "./updater.js";
export { Window } from "./window.js";
export { CancelError, CancellablePromise, CancelledRejectionError } from "./cancellable.js";
export { clientId, getTransport, objectNames, setTransport } from "./caller.js";
export { loadOptionalScript } from "./optional_script.js";
