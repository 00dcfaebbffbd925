// Mobile-only services; the desktop back end refuses every call with an error.

import { newRuntimeCaller } from "./caller.js";
import { IOSMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.IOS);

export const Haptics = Object.freeze({
  /** @param {string} [style] */
  Impact: (style = "medium") => call(IOSMethods["Haptics.Impact"], { style }),
});

export const Device = Object.freeze({
  Info: () => call(IOSMethods["Device.Info"]),
});
