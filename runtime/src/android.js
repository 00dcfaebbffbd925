// Mobile-only services; the desktop back end refuses every call with an error.

import { newRuntimeCaller } from "./caller.js";
import { AndroidMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Android);

export const Haptics = Object.freeze({
  /** @param {number} [duration] milliseconds */
  Vibrate: (duration = 100) => call(AndroidMethods["Haptics.Vibrate"], { duration }),
});

export const Device = Object.freeze({
  Info: () => call(AndroidMethods["Device.Info"]),
});

export const Toast = Object.freeze({
  /** @param {string} message */
  Show: (message) => call(AndroidMethods["Toast.Show"], { message }),
});
