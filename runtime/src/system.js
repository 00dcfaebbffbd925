// System queries: some ask the back end, others read the environment that the page bootstrap publishes.

import { newRuntimeCaller } from "./caller.js";
import { SystemMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.System);

/** @returns {Promise<boolean>} */
export const IsDarkMode = () => call(SystemMethods.IsDarkMode);
export const Environment = () => call(SystemMethods.Environment);
export const Capabilities = () => call(SystemMethods.Capabilities);

/** Read on every use: the bootstrap may publish it after this module has loaded. */
function environment() {
  return (typeof window !== "undefined" && window._tolvy?.environment) || {};
}

export const IsWindows = () => environment().OS === "windows";
export const IsLinux = () => environment().OS === "linux";
export const IsMac = () => environment().OS === "darwin";
export const IsIOS = () => environment().OS === "ios";
export const IsAndroid = () => environment().OS === "android";
export const IsMobile = () => IsIOS() || IsAndroid();
export const IsDesktop = () => IsWindows() || IsLinux() || IsMac();
export const IsAMD64 = () => environment().Arch === "amd64";
export const IsARM = () => environment().Arch === "arm";
export const IsARM64 = () => environment().Arch === "arm64";
export const IsDebug = () => environment().Debug === true;

export { invoke } from "./channel.js";
