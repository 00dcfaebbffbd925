import { newRuntimeCaller } from "./caller.js";
import { ClipboardMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Clipboard);

/** @param {string} text */
export const SetText = (text) => call(ClipboardMethods.SetText, { text });
/** @returns {Promise<string>} */
export const Text = () => call(ClipboardMethods.Text);
