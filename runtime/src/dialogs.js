import { newRuntimeCaller } from "./caller.js";
import { DialogMethods, objectNames } from "./numbers.js";

/**
 * @typedef {object} Button
 * @property {string} [Label]
 * @property {boolean} [IsCancel]
 * @property {boolean} [IsDefault]
 *
 * @typedef {object} MessageDialogOptions
 * @property {string} [Title]
 * @property {string} [Message]
 * @property {Button[]} [Buttons]
 * @property {boolean} [Detached] shown on its own instead of attached to the calling window
 *
 * @typedef {object} FileFilter
 * @property {string} [DisplayName]
 * @property {string} [Pattern]
 *
 * @typedef {object} FileDialogOptions
 * @property {boolean} [CanChooseDirectories]
 * @property {boolean} [CanChooseFiles]
 * @property {boolean} [CanCreateDirectories]
 * @property {boolean} [ShowHiddenFiles]
 * @property {boolean} [ResolvesAliases]
 * @property {boolean} [AllowsMultipleSelection]
 * @property {boolean} [HideExtension]
 * @property {boolean} [CanSelectHiddenExtension]
 * @property {boolean} [TreatsFilePackagesAsDirectories]
 * @property {boolean} [AllowsOtherFileTypes]
 * @property {boolean} [AllowOtherFileTypes]
 * @property {FileFilter[]} [Filters]
 * @property {string} [Title]
 * @property {string} [Message]
 * @property {string} [ButtonText]
 * @property {string} [Directory]
 * @property {string} [Filename]
 * @property {boolean} [Detached]
 */

const call = newRuntimeCaller(objectNames.Dialog);

/** @param {number} method */
function dialog(method) {
  /** @param {object} [options] */
  return (options = {}) => call(method, options);
}

/** @type {(options?: MessageDialogOptions) => Promise<string>} resolves with the chosen button's label */
export const Info = dialog(DialogMethods.Info);
/** @type {(options?: MessageDialogOptions) => Promise<string>} */
export const Warning = dialog(DialogMethods.Warning);
/** @type {(options?: MessageDialogOptions) => Promise<string>} */
export const Error = dialog(DialogMethods.Error);
/** @type {(options?: MessageDialogOptions) => Promise<string>} */
export const Question = dialog(DialogMethods.Question);
/** @type {(options?: FileDialogOptions) => Promise<string | string[]>} one path, or a list with AllowsMultipleSelection */
export const OpenFile = dialog(DialogMethods.OpenFile);
/** @type {(options?: FileDialogOptions) => Promise<string>} */
export const SaveFile = dialog(DialogMethods.SaveFile);
