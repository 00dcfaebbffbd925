// Converters used by generated binding code to give decoded JSON the shapes the page expects (for example an
// empty list where the back end sent null), and the table of converters for incoming event data.

/** @typedef {(source: any) => any} Converter */

/** @type {Converter} */
export function Any(source) {
  return source;
}

/** A byte slice arrives as Base64 text; null stands for no bytes. @type {Converter} */
export function ByteSlice(source) {
  return source == null ? "" : source;
}

/** @param {Converter} element @returns {Converter} */
function ArrayOf(element) {
  if (element === Any) {
    return (source) => (source == null ? [] : source);
  }
  return (source) => {
    if (source == null) return [];
    for (let i = 0; i < source.length; i++) {
      source[i] = element(source[i]);
    }
    return source;
  };
}

/**
 * JSON object keys are always text, so only the values are converted.
 * @param {Converter} key
 * @param {Converter} value
 * @returns {Converter}
 */
function MapOf(key, value) {
  if (value === Any) {
    return (source) => (source == null ? {} : source);
  }
  return (source) => {
    if (source == null) return {};
    for (const name of Object.keys(source)) {
      source[name] = value(source[name]);
    }
    return source;
  };
}

/** @param {Converter} element @returns {Converter} */
export function Nullable(element) {
  if (element === Any) return Any;
  return (source) => (source == null ? null : element(source));
}

/** @param {Record<string, Converter>} fields @returns {Converter} */
export function Struct(fields) {
  return (source) => {
    if (source === null || typeof source !== "object") return source;
    for (const name of Object.keys(fields)) {
      if (name in source) {
        source[name] = fields[name](source[name]);
      }
    }
    return source;
  };
}

/** Event name to the converter applied to that event's data before listeners see it. @type {Record<string, Converter>} */
export const Events = {};

export { ArrayOf as Array, MapOf as Map };
