// Starts `zelkar dap` for VS Code: the zelkar.path setting when one is
// given, else the program inside this extension (the platform packages
// carry it in bin/), else zelkar on the PATH.
const fs = require("fs");
const path = require("path");
const vscode = require("vscode");

function zelkarProgram(extensionPath) {
  const setting = vscode.workspace.getConfiguration("zelkar").get("path");
  if (setting) return setting;
  const inside = path.join(extensionPath, "bin", process.platform === "win32" ? "zelkar.exe" : "zelkar");
  return fs.existsSync(inside) ? inside : "zelkar";
}

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory("zelkar", {
      createDebugAdapterDescriptor: () =>
        new vscode.DebugAdapterExecutable(zelkarProgram(context.extensionPath), ["dap"]),
    }),
  );
}

module.exports = { activate, deactivate() {}, zelkarProgram };
