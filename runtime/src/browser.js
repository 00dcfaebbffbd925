import { newRuntimeCaller } from "./caller.js";
import { BrowserMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Browser);

/** Opens the URL in the user's browser; the back end validates it. @param {string | URL} url */
export const OpenURL = (url) => call(BrowserMethods.OpenURL, { url: url.toString() });
