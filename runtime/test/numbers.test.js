// The runtime's object and method numbers and its event-name table, checked against the fixtures that the
// back end's tests check too.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, describe, test } from "node:test";

import * as Android from "../src/android.js";
import * as Application from "../src/application.js";
import * as Browser from "../src/browser.js";
import { setTransport } from "../src/caller.js";
import * as Calls from "../src/calls.js";
import * as Clipboard from "../src/clipboard.js";
import * as Dialogs from "../src/dialogs.js";
import * as Events from "../src/events.js";
import * as IOS from "../src/ios.js";
import * as numbers from "../src/numbers.js";
import * as Screens from "../src/screens.js";
import * as System from "../src/system.js";

const fixtureURL = (/** @type {string} */ name) => new URL(`../../tests/fixtures/${name}`, import.meta.url);
const runtimeNumbers = JSON.parse(readFileSync(fixtureURL("runtime_numbers.json"), "utf8"));

after(() => setTransport(null));

describe("object and method numbers", () => {
  test("the runtime's tables equal the fixture", () => {
    assert.deepEqual({ ...numbers.objectNames }, runtimeNumbers.objects);
    const tables = Object.fromEntries(Object.keys(runtimeNumbers.objects).map((object) => {
      const table = /** @type {any} */ (numbers)[`${object}Methods`];
      assert.ok(table, `no method table for ${object}`);
      return [object, { ...table }];
    }));
    assert.deepEqual(tables, runtimeNumbers.methods);
  });

  test("every service function sends its object and method number", async () => {
    /** @type {{object: number, method: number, windowName: string, args: unknown}[]} */
    const sent = [];
    setTransport({
      call: async (object, method, windowName, args) => {
        sent.push({ object, method, windowName, args });
        return null;
      },
    });
    /** @type {[string, string, () => Promise<unknown>, unknown][]} object, method name, call, arguments */
    const cases = [
      ["Application", "Hide", () => Application.Hide(), null],
      ["Application", "Show", () => Application.Show(), null],
      ["Application", "Quit", () => Application.Quit(), null],
      ["Browser", "OpenURL", () => Browser.OpenURL(new URL("https://example.com/a?b=1")), { url: "https://example.com/a?b=1" }],
      ["Clipboard", "SetText", () => Clipboard.SetText("copied"), { text: "copied" }],
      ["Clipboard", "Text", () => Clipboard.Text(), null],
      ["Dialog", "Info", () => Dialogs.Info(), {}],
      ["Dialog", "Warning", () => Dialogs.Warning({ Title: "T" }), { Title: "T" }],
      ["Dialog", "Error", () => Dialogs.Error({ Message: "M" }), { Message: "M" }],
      ["Dialog", "Question", () => Dialogs.Question({ Buttons: [{ Label: "Yes", IsDefault: true }], Detached: true }),
        { Buttons: [{ Label: "Yes", IsDefault: true }], Detached: true }],
      ["Dialog", "OpenFile", () => Dialogs.OpenFile({ Filters: [{ DisplayName: "Text", Pattern: "*.txt" }] }),
        { Filters: [{ DisplayName: "Text", Pattern: "*.txt" }] }],
      ["Dialog", "SaveFile", () => Dialogs.SaveFile(), {}],
      ["Events", "Emit", () => Events.Emit("n", 1), { name: "n", data: 1 }],
      ["Screens", "GetAll", () => Screens.GetAll(), null],
      ["Screens", "GetPrimary", () => Screens.GetPrimary(), null],
      ["Screens", "GetCurrent", () => Screens.GetCurrent(), null],
      ["Screens", "GetByID", () => Screens.GetByID("2"), { id: "2" }],
      ["Screens", "GetByIndex", () => Screens.GetByIndex(1), { index: 1 }],
      ["System", "IsDarkMode", () => System.IsDarkMode(), null],
      ["System", "Environment", () => System.Environment(), null],
      ["System", "Capabilities", () => System.Capabilities(), null],
      ["IOS", "Haptics.Impact", () => IOS.Haptics.Impact(), { style: "medium" }],
      ["IOS", "Device.Info", () => IOS.Device.Info(), null],
      ["Android", "Haptics.Vibrate", () => Android.Haptics.Vibrate(), { duration: 100 }],
      ["Android", "Device.Info", () => Android.Device.Info(), null],
      ["Android", "Toast.Show", () => Android.Toast.Show("hi"), { message: "hi" }],
    ];
    for (const [object, method, invoke, args] of cases) {
      sent.length = 0;
      await invoke();
      assert.deepEqual(sent, [{
        object: runtimeNumbers.objects[object],
        method: runtimeNumbers.methods[object][method],
        windowName: "",
        args,
      }], `${object}.${method}`);
    }

    sent.length = 0;
    await Calls.ByName("main.S.M");
    assert.equal(sent[0].object, runtimeNumbers.objects.Call);
    assert.equal(sent[0].method, runtimeNumbers.methods.Call.CallBinding);
  });
});

describe("page names of system events", () => {
  const groups = { Windows: 44, Mac: 136, Linux: 13, iOS: 27, Android: 14, Common: 33 };

  test("every group maps each event name to its prefixed page name", () => {
    const prefixes = { Windows: "windows", Mac: "mac", Linux: "linux", iOS: "ios", Android: "android", Common: "common" };
    assert.deepEqual(Object.keys(Events.Types), Object.keys(groups));
    for (const [group, size] of Object.entries(groups)) {
      const table = /** @type {Record<string, string>} */ (/** @type {any} */ (Events.Types)[group]);
      assert.ok(Object.isFrozen(table));
      assert.equal(Object.keys(table).length, size, group);
      for (const [name, pageName] of Object.entries(table)) {
        assert.equal(pageName, `${/** @type {any} */ (prefixes)[group]}:${name}`);
      }
    }
    assert.equal(Events.Types.Common.ThemeChanged, "common:ThemeChanged");
    assert.equal(Events.Types.Mac.ApplicationDidChangeTheme, "mac:ApplicationDidChangeTheme");
    assert.equal("WebViewWebContentProcessDidTerminate" in Events.Types.Mac, false);
  });

  const eventNamesFixture = fixtureURL("event_names.json");
  const skip = existsSync(eventNamesFixture)
    ? false
    : "tests/fixtures/event_names.json is not in this tree yet; the page-name table is checked once it is";

  test("the page names are those of the event-name fixture", { skip }, () => {
    // The back end generates the fixture from its own identifier list: its "Types" section is the page's table.
    const fixture = JSON.parse(readFileSync(eventNamesFixture, "utf8"));
    assert.deepEqual(JSON.parse(JSON.stringify(Events.Types)), fixture.Types);
    const prefixes = { common: "Common", mac: "Mac", windows: "Windows", linux: "Linux", ios: "iOS", android: "Android" };
    const all = Object.entries(fixture.groups).flatMap(([prefix, names]) =>
      Object.keys(names).map((name) => ({ group: /** @type {any} */ (prefixes)[prefix], name })));
    assert.equal(all.length, 268, "the back end knows 268 events");
    const missing = all.filter(({ group, name }) => !(name in /** @type {any} */ (Events.Types)[group]));
    assert.deepEqual(missing, [{ group: "Mac", name: "WebViewWebContentProcessDidTerminate" }]);
  });
});
