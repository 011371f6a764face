// Starts `zelkar dap` for VS Code: the zelkar.path setting when one is
// given, else the program inside this extension (the platform packages
// carry it in bin/), else zelkar on the PATH; and tells it the workspace.
const fs = require("fs");
const path = require("path");
const vscode = require("vscode");

function zelkarProgram(extensionPath) {
  const setting = vscode.workspace.getConfiguration("zelkar").get("path");
  if (setting) return setting;
  const inside = path.join(extensionPath, "bin", process.platform === "win32" ? "zelkar.exe" : "zelkar");
  return fs.existsSync(inside) ? inside : "zelkar";
}

// A configuration without cwd gets its workspace folder, where zelkar also
// looks for the program's sources. An empty one (no launch.json) is left for
// VS Code to ask about.
function withWorkspaceFolder(folder, config) {
  if (config && config.type && config.cwd === undefined && folder) config.cwd = folder.uri.fsPath;
  return config;
}

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory("zelkar", {
      createDebugAdapterDescriptor: () =>
        new vscode.DebugAdapterExecutable(zelkarProgram(context.extensionPath), ["dap"]),
    }),
    vscode.debug.registerDebugConfigurationProvider("zelkar", {
      resolveDebugConfiguration: (folder, config) => withWorkspaceFolder(folder, config),
    }),
  );
}

module.exports = { activate, deactivate() {}, zelkarProgram, withWorkspaceFolder };
