import { newRuntimeCaller } from "./caller.js";
import { ScreensMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Screens);

export const GetAll = () => call(ScreensMethods.GetAll);
export const GetPrimary = () => call(ScreensMethods.GetPrimary);
export const GetCurrent = () => call(ScreensMethods.GetCurrent);
/** @param {string} id */
export const GetByID = (id) => call(ScreensMethods.GetByID, { id });
/** @param {number} index */
export const GetByIndex = (index) => call(ScreensMethods.GetByIndex, { index });
