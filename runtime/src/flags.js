// Application flags published by the page bootstrap. Read on every call: the bootstrap may run after this
// module has loaded.

/**
 * @param {string} key
 * @returns {any}
 */
export function GetFlag(key) {
  try {
    return window._tolvy.flags[key];
  } catch (err) {
    throw new Error(`Unable to retrieve flag '${key}': ${err}`, { cause: err });
  }
}
