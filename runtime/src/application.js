import { newRuntimeCaller } from "./caller.js";
import { ApplicationMethods, objectNames } from "./numbers.js";

const call = newRuntimeCaller(objectNames.Application);

export const Hide = () => call(ApplicationMethods.Hide);
export const Show = () => call(ApplicationMethods.Show);
export const Quit = () => call(ApplicationMethods.Quit);
