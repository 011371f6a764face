// A launch configuration reaches zelkar with its workspace folder as cwd,
// where sources are looked for too, unless it names a cwd itself.
const assert = require("node:assert");
const Module = require("node:module");
const test = require("node:test");

const realLoad = Module._load;
Module._load = function (request, ...rest) {
  if (request === "vscode") return { workspace: { getConfiguration: () => ({ get: () => "" }) } };
  return realLoad.call(this, request, ...rest);
};
const { withWorkspaceFolder } = require("../extension.js");

test("the workspace folder becomes cwd", () => {
  const folder = { uri: { fsPath: "/home/me/blinky" } };
  const launch = () => ({ type: "zelkar", request: "launch", name: "Debug", program: "build/main.ihx" });
  const cases = [
    { name: "no cwd", folder, config: launch(), cwd: "/home/me/blinky" },
    { name: "a cwd of its own", folder, config: { ...launch(), cwd: "/elsewhere" }, cwd: "/elsewhere" },
    { name: "no folder open", folder: undefined, config: launch(), cwd: undefined },
  ];
  for (const c of cases) assert.strictEqual(withWorkspaceFolder(c.folder, c.config).cwd, c.cwd, c.name);
  assert.deepStrictEqual(withWorkspaceFolder(folder, {}), {}, "an empty configuration is left to VS Code");
});
