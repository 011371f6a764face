// Which zelkar the extension starts: the zelkar.path setting, else the one
// inside the extension, else the PATH's. VS Code's module is stood in for.
const assert = require("node:assert");
const fs = require("node:fs");
const Module = require("node:module");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");

let setting = "";
const realLoad = Module._load;
Module._load = function (request, ...rest) {
  if (request === "vscode") return { workspace: { getConfiguration: () => ({ get: () => setting }) } };
  return realLoad.call(this, request, ...rest);
};
const { zelkarProgram } = require("../extension.js");

const programName = process.platform === "win32" ? "zelkar.exe" : "zelkar";

test("which zelkar is started", () => {
  const withProgram = fs.mkdtempSync(path.join(os.tmpdir(), "zelkar-ext-"));
  fs.mkdirSync(path.join(withProgram, "bin"));
  fs.writeFileSync(path.join(withProgram, "bin", programName), "");
  const withoutProgram = fs.mkdtempSync(path.join(os.tmpdir(), "zelkar-ext-"));
  const cases = [
    { name: "inside the extension", setting: "", extension: withProgram, expected: path.join(withProgram, "bin", programName) },
    { name: "on the PATH", setting: "", extension: withoutProgram, expected: "zelkar" },
    { name: "the setting over the one inside", setting: "/opt/zelkar/bin/zelkar", extension: withProgram, expected: "/opt/zelkar/bin/zelkar" },
    { name: "the setting over the PATH", setting: "/opt/zelkar/bin/zelkar", extension: withoutProgram, expected: "/opt/zelkar/bin/zelkar" },
  ];
  for (const c of cases) {
    setting = c.setting;
    assert.strictEqual(zelkarProgram(c.extension), c.expected, c.name);
  }
  fs.rmSync(withProgram, { recursive: true });
  fs.rmSync(withoutProgram, { recursive: true });
});
