// The packaged extension in a real VS Code workbench (code-server) shown in
// Debian's Chromium, driven by the keyboard and the mouse as a user drives
// it, and checked by what the views show. One code-server, one page, one
// pass through the steps: each step starts where the one before left off.
//
// ZELKAR_VSIX        the Linux .vsix (make vsix)
// ZELKAR_PROGRAM     levels.ihx, built by sdcc with its .cdb beside it
// ZELKAR_SOURCE      levels.c
// ZELKAR_RUN_DIR     a scratch folder; screenshots go into it
// ZELKAR_REQUIRE     1: a missing chromium or code-server fails (CI), else skips
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

// Steps whose fault the adapter still has: they are skipped with the reason
// until it is mended (delete the line to switch a step on).
const NOT_YET = {};

const chromium = "/usr/bin/chromium";
const here = __dirname;
const codeServer = path.join(here, "node_modules", ".bin", "code-server");
const missing = [chromium, codeServer].filter((file) => !fs.existsSync(file));
const required = process.env.ZELKAR_REQUIRE === "1";
const skipAll =
  missing.length > 0 && !required ? `not installed: ${missing.join(", ")} (make deps, make vscode-real-packages)` : false;

// The Call Stack with its header, which says why the target stopped.
const CALL_STACK_PANE = ".pane:has(.debug-call-stack)";
const STEP_MS = Number(process.env.ZELKAR_STEP_MS || 60000);

function lineOf(source, mark) {
  const lines = source.split("\n");
  const index = lines.findIndex((text) => text.includes(`LINE-MARK ${mark}`));
  assert.ok(index >= 0, `no LINE-MARK ${mark} in the source`);
  return index + 1;
}

// The workspace a user has: the source with the program sdcc built beside it
// (the .cdb names the source by its file name), a copy of the program without
// its .cdb, and a launch.json for each.
function makeWorkspace(root) {
  const workspace = path.join(root, "workspace");
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(workspace, ".vscode"), { recursive: true });
  fs.mkdirSync(path.join(workspace, "bare"));
  const program = process.env.ZELKAR_PROGRAM;
  const stem = program.replace(/\.ihx$/, "");
  fs.copyFileSync(process.env.ZELKAR_SOURCE, path.join(workspace, "levels.c"));
  fs.copyFileSync(program, path.join(workspace, "levels.ihx"));
  fs.copyFileSync(`${stem}.cdb`, path.join(workspace, "levels.cdb"));
  fs.copyFileSync(program, path.join(workspace, "bare", "levels.ihx"));
  const launch = {
    version: "0.2.0",
    configurations: [
      { type: "zelkar", request: "launch", name: "Levels on the simulated 8051",
        program: "${workspaceFolder}/levels.ihx", probe: "sim" },
      { type: "zelkar", request: "launch", name: "Levels without debug information",
        program: "${workspaceFolder}/bare/levels.ihx", probe: "sim" },
    ],
  };
  fs.writeFileSync(path.join(workspace, ".vscode", "launch.json"), JSON.stringify(launch, null, 2));
  return workspace;
}

// code-server's own folders, all inside the run folder (XDG_* too: it writes
// its config under them otherwise), and the extension installed into them.
function codeServerEnvironment(root) {
  const env = { ...process.env };
  for (const [name, folder] of [["XDG_CONFIG_HOME", "config"], ["XDG_DATA_HOME", "data"],
                                ["XDG_CACHE_HOME", "cache"], ["XDG_STATE_HOME", "state"]]) {
    env[name] = path.join(root, folder);
    fs.mkdirSync(env[name], { recursive: true });
  }
  return env;
}

function writeSettings(userData) {
  fs.mkdirSync(path.join(userData, "User"), { recursive: true });
  const settings = {
    "workbench.startupEditor": "none",
    "workbench.tips.enabled": false,
    "workbench.enableExperiments": false,
    "security.workspace.trust.enabled": false,
    "telemetry.telemetryLevel": "off",
    "extensions.ignoreRecommendations": true,
    "update.mode": "none",
    "editor.hover.delay": 200,
    "editor.minimap.enabled": false,
    "debug.internalConsoleOptions": "openOnSessionStart",
    "chat.commandCenter.enabled": false,
  };
  fs.writeFileSync(path.join(userData, "User", "settings.json"), JSON.stringify(settings, null, 2));
}

function startCodeServer(args, env) {
  const child = spawn(codeServer, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  const address = new Promise((resolve, reject) => {
    const look = (chunk) => {
      log += chunk;
      const match = /HTTP server listening on (http:\/\/[0-9.]+:\d+)/.exec(log);
      if (match) resolve(match[1]);
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    child.on("exit", (code) => reject(new Error(`code-server ended (${code}) before it listened:\n${log}`)));
  });
  return { child, address, log: () => log };
}

// --- the page -------------------------------------------------------------

async function textOf(page, selector) {
  return page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.innerText).join("\n"), selector);
}

// Waits until the text of selector's elements matches pattern; says what
// it saw when it never does.
async function waitForText(page, selector, pattern, timeout = STEP_MS) {
  const source = pattern instanceof RegExp ? pattern.source : pattern.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const flags = pattern instanceof RegExp ? pattern.flags : "";
  try {
    await page.waitForFunction(
      (s, src, fl) => new RegExp(src, fl).test([...document.querySelectorAll(s)].map((e) => e.innerText).join("\n")),
      { timeout, polling: 100 }, selector, source, flags);
  } catch (error) {
    throw new Error(`${selector} never showed ${pattern}; it shows:\n${await textOf(page, selector)}`);
  }
  return textOf(page, selector);
}

async function press(page, ...keys) {
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys[keys.length - 1]);
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
}

// The command palette, as a user opens it: F1, the command's title, Enter.
async function runCommand(page, title) {
  await press(page, "F1");
  await page.waitForSelector(".quick-input-widget:not([style*='display: none']) input", { visible: true });
  await page.keyboard.type(title);
  // The command whose title ends with the one typed (its category before it).
  await page.waitForFunction((want) => {
    for (const row of document.querySelectorAll(".quick-input-list .monaco-list-row")) {
      const label = row.querySelector(".label-name");
      if (label && label.innerText.trim().endsWith(want)) {
        row.click();
        return true;
      }
    }
    return false;
  }, { timeout: STEP_MS, polling: 100 }, title);
}

async function goToLine(page, line) {
  await openSource(page);
  await press(page, "Control", "g");
  await page.waitForSelector(".quick-input-widget input", { visible: true });
  await page.keyboard.type(String(line));
  await waitForText(page, ".quick-input-widget", new RegExp(`line ${line}\\b`, "i"));
  // An Enter the box takes before it has read the number is lost: again.
  const start = Date.now();
  for (;;) {
    await press(page, "Enter");
    try {
      return await waitForText(page, ".statusbar", new RegExp(`Ln ${line},`), 2000);
    } catch (error) {
      if (Date.now() - start > STEP_MS || !(await page.$(".quick-input-widget input:focus"))) throw error;
    }
  }
}

// Ctrl+P to the source, which then has the keyboard (the Disassembly view
// or a console may have had it). On a busy machine the box may take the
// Enter before it has filtered its list, or lose it while the session's end
// moves the focus: Enter only once the source is the row it would open, and
// again from the start when the source's tab did not become active.
async function openSource(page) {
  const start = Date.now();
  for (;;) {
    await press(page, "Control", "p");
    await page.waitForSelector(".quick-input-widget input", { visible: true });
    await page.keyboard.type("levels.c");
    await page.waitForFunction(() => {
      const input = document.querySelector(".quick-input-widget input");
      const row = document.querySelector(".quick-input-list .monaco-list-row.focused");
      return input && input.value === "levels.c" && row && /levels\.c/.test(row.innerText);
    }, { timeout: STEP_MS, polling: 100 });
    await press(page, "Enter");
    try {
      return await waitForText(page, ".tabs-container .tab.active", "levels.c", 5000);
    } catch (error) {
      if (Date.now() - start > STEP_MS) throw error;
      await press(page, "Escape");
    }
  }
}

// The top frame of the Call Stack: "function file line:column".
async function topFrame(page) {
  await page.waitForSelector(".debug-call-stack .monaco-list-row", { visible: true });
  return page.evaluate(() => {
    const row = document.querySelector(".debug-call-stack .monaco-list-row .stack-frame");
    return row ? row.innerText.replace(/\s+/g, " ").trim() : "";
  });
}

async function waitForTopFrame(page, pattern, timeout = STEP_MS) {
  const start = Date.now();
  let frame = "";
  while (Date.now() - start < timeout) {
    frame = await topFrame(page);
    if (pattern.test(frame)) return frame;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the Call Stack's top frame never matched ${pattern}; it shows "${frame}"`);
}

async function consoleType(page, text) {
  await runCommand(page, "Debug Console: Focus on Debug Console View");
  await page.waitForSelector(".repl-input-wrapper .monaco-editor", { visible: true });
  await page.click(".repl-input-wrapper .monaco-editor");
  await page.keyboard.type(text);
  await press(page, "Enter");
}

async function consoleText(page) {
  return textOf(page, ".repl .monaco-list-rows");
}

async function toasts(page) {
  return textOf(page, ".notifications-toasts .notification-toast");
}

// Points the mouse at the first word `word` on the editor's line `line` and
// waits for the debug hover.
async function hoverWord(page, word) {
  const box = await page.evaluate((w) => {
    const pattern = new RegExp(`\\b${w}\\b`);
    const walker = document.createTreeWalker(document.querySelector(".editor-group-container.active .view-lines"),
      NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const match = pattern.exec(node.textContent.replace(/\u00a0/g, " "));
      if (!match) continue;
      const range = document.createRange();
      range.setStart(node, match.index);
      range.setEnd(node, match.index + w.length);
      const r = range.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }
    return null;
  }, word);
  assert.ok(box, `the editor shows no word ${word}`);
  await page.mouse.move(box.x - 200, box.y - 200);
  await page.mouse.move(box.x, box.y, { steps: 4 });
}

// The PC from the Registers scope, scrolled to with the mouse wheel (the
// tree draws only the rows in sight).
async function registersPC(page) {
  const pc = /\bpc\s*=?\s*(?:0x)?([0-9a-f]{4})/i;
  let text = await expandScope(page, "Registers", /\br0\b/);
  const box = await (await page.$(".debug-variables")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let turn = 0; turn < 40 && !pc.test(text); turn++) {
    await page.mouse.wheel({ deltaY: 40 });
    await new Promise((resolve) => setTimeout(resolve, 100));
    text = await textOf(page, ".debug-variables");
  }
  const match = pc.exec(text);
  assert.ok(match, `no PC among the registers:\n${text}`);
  return parseInt(match[1], 16);
}

async function expandScope(page, scope, pattern) {
  // A click the tree takes before its first layout is lost: click again.
  const start = Date.now();
  while (Date.now() - start < STEP_MS) {
    await page.evaluate((name) => {
      for (const row of document.querySelectorAll(".debug-variables .monaco-list-row")) {
        if (row.innerText.trim() === name && row.getAttribute("aria-expanded") === "false") row.click();
      }
    }, scope);
    try {
      return await waitForText(page, ".debug-variables", pattern, 1000);
    } catch {
      // not yet
    }
  }
  return waitForText(page, ".debug-variables", pattern, 1);
}

async function screenshot(page, name) {
  const dir = process.env.ZELKAR_RUN_DIR;
  await page.screenshot({ path: path.join(dir, `${name}.png`) });
}

// --- the session ------------------------------------------------------------

test("a user debugs an sdcc program in VS Code", { skip: skipAll, timeout: 15 * 60000 }, async (t) => {
  assert.deepEqual(missing, [], "not installed (make deps, make vscode-real-packages)");
  const root = process.env.ZELKAR_RUN_DIR;
  const source = fs.readFileSync(process.env.ZELKAR_SOURCE, "utf8");
  const lines = {
    loop: lineOf(source, "loop"), level2: lineOf(source, "level2"), level1: lineOf(source, "level1"),
    after: lineOf(source, "after"), bump: lineOf(source, "bump"),
  };
  const workspace = makeWorkspace(path.join(root, "run"));
  const env = codeServerEnvironment(path.join(root, "run"));
  const userData = path.join(root, "run", "user-data");
  const extensions = path.join(root, "run", "extensions");
  writeSettings(userData);
  const folders = ["--extensions-dir", extensions, "--user-data-dir", userData];
  execFileSync(codeServer, [...folders, "--install-extension", process.env.ZELKAR_VSIX], { env, stdio: "pipe" });

  const server = startCodeServer(["--bind-addr", "127.0.0.1:0", "--auth", "none", "--disable-telemetry",
    "--disable-update-check", "--disable-workspace-trust", "--disable-getting-started-override", ...folders,
    workspace], env);
  const puppeteer = require("puppeteer-core");
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--window-size=1400,900"],
    defaultViewport: { width: 1400, height: 900 },
  });
  t.after(async () => {
    await browser.close().catch(() => {});
    server.child.kill("SIGTERM");
  });
  const page = await browser.newPage();
  const address = await server.address;
  await page.goto(`${address}/?folder=${encodeURIComponent(workspace)}`);
  await page.waitForSelector(".monaco-workbench .part.editor", { visible: true, timeout: 120000 });
  // The workbench takes keys once its first layout is done.
  await waitForText(page, ".statusbar", /\S/, 120000);

  // ZELKAR_ALL_STEPS=1 runs the steps of NOT_YET too.
  const skipped = (name) => (NOT_YET[name] && process.env.ZELKAR_ALL_STEPS !== "1" ? `TODO: ${NOT_YET[name]}` : false);
  let failures = 0;
  const step = (name, body) => t.test(name, { skip: skipped(name), timeout: 3 * STEP_MS }, async () => {
    try {
      await body();
    } catch (error) {
      // What the workbench showed when the step failed.
      await screenshot(page, `failed-${++failures}`).catch(() => {});
      throw error;
    }
  });

  await step("the source opens with Ctrl+P and F9 sets breakpoints on its lines", async () => {
    await goToLine(page, lines.level2);
    await press(page, "F9");
    await page.waitForSelector(".editor-group-container.active .codicon-debug-breakpoint-unverified, " +
      ".editor-group-container.active .codicon-debug-breakpoint", { visible: true });
  });

  await step("F5 flashes the program and a breakpoint's stop shows in the Call Stack", async () => {
    await press(page, "F5");
    // runToMain: the first stop is in main.
    await waitForTopFrame(page, /^main\b/);
    await press(page, "F5");
    const frame = await waitForTopFrame(page, new RegExp(`^level2\\b.*levels\\.c ${lines.level2}:`));
    assert.match(frame, /level2/);
    const stack = await textOf(page, ".debug-call-stack");
    assert.match(stack, /level2[\s\S]*level1[\s\S]*main/);
    await waitForText(page, ".repl", "start 3");
    await clearToasts(page);
    await screenshot(page, "breakpoint-stop");
  });

  await step("the Variables view shows the frame's locals and the program's globals", async () => {
    const text = await expandScope(page, "Globals", /origin/);
    assert.match(text, /origin/);
    assert.match(text, /ticks/);
  });

  await step("the Watch view reads C expressions", async () => {
    await addWatch(page, "origin.x * 2");
    await addWatch(page, "table[2]");
    const text = await waitForText(page, ".debug-watch", /table\[2\]\s*=?\s*30\b/);
    assert.match(text, /origin\.x \* 2\s*=?\s*-?\d+/);
  });

  await step("a hover reads a struct", async () => {
    await goToLine(page, lines.loop);
    await clearToasts(page);
    await hoverWord(page, "origin");
    const text = await waitForText(page, ".monaco-hover, .debug-hover-widget", /x|\{/);
    assert.match(text, /\d/);
    await screenshot(page, "hover-and-views");
    await press(page, "Escape");
  });

  await step("a failed hover or watch raises no error toast", async () => {
    await clearToasts(page);
    await addWatch(page, "no_such_name");
    await waitForText(page, ".debug-watch", /no_such_name/);
    // A struct's tag names no object: its hover has nothing to show.
    await goToLine(page, source.split("\n").findIndex((text) => text.startsWith("struct point origin")) + 1);
    await hoverWord(page, "point");
    await press(page, "F10");
    await waitForTopFrame(page, /levels\.c/);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await toasts(page), "", "an error toast for a failed evaluation");
  });

  await step("F10, F11 and Shift+F11 step over, in and out", async () => {
    await runCommand(page, "Remove All Breakpoints");
    await goToLine(page, lines.loop);
    await press(page, "F9");
    await runToStop(page, ["F5"], new RegExp(`^main\\b.*levels\\.c ${lines.loop}:`));
    // main calls others, so sdcc lists its register locals.
    await expandScope(page, "Locals", /\bi\b/);
    await runToStop(page, ["F11"], new RegExp(`^level1\\b.*levels\\.c ${lines.level1}:`));
    await runToStop(page, ["F11"], /^level2\b/);
    await runToStop(page, ["F10"], /^level2\b/);
    await runToStop(page, ["Shift", "F11"], /^level1\b/);
    // Out of level1 the step ends on main's next line, after the call's
    // result is stored, as gdb's finish and next would leave it.
    await runToStop(page, ["Shift", "F11"], new RegExp(`^main\\b.*levels\\.c ${lines.after}:`));
    await runToStop(page, ["F10"], /^main\b/);
    await runCommand(page, "Remove All Breakpoints");
  });

  await step("F6 pauses a running program", async () => {
    await runCommand(page, "Remove All Breakpoints");
    await press(page, "F5");
    await waitForRunning(page);
    await press(page, "F6");
    await waitForText(page, CALL_STACK_PANE, /paused on pause/i);
    assert.match(await topFrame(page), /levels\.c|0x[0-9A-Fa-f]{4}/);
  });

  await step("a breakpoint in the interrupt handler shows the interrupted calls", async () => {
    await runCommand(page, "Remove All Breakpoints");
    await goToLine(page, lines.bump);
    await press(page, "F9");
    await press(page, "F5");
    await waitForTopFrame(page, new RegExp(`^bump\\b.*levels\\.c ${lines.bump}:`));
    const stack = await textOf(page, ".debug-call-stack");
    assert.match(stack, /bump[\s\S]*timer0_isr[\s\S]*main/);
    await clearToasts(page);
    await screenshot(page, "interrupt-stack");
    await runCommand(page, "Remove All Breakpoints");
    // Back in level2 for the Disassembly view.
    await goToLine(page, lines.level2);
    await press(page, "F9");
    await press(page, "F5");
    await waitForTopFrame(page, new RegExp(`^level2\\b.*levels\\.c ${lines.level2}:`));
  });

  await step("the Disassembly view's current row is at the PC", async () => {
    const pc = await registersPC(page);
    await runCommand(page, "Open Disassembly View");
    const row = await currentDisassemblyRow(page);
    await screenshot(page, "disassembly");
    assert.equal(row.address, pc, `the current row is ${row.text}, the PC 0x${pc.toString(16)}`);
  });

  await step("a breakpoint set on a Disassembly row stops there", async () => {
    // The row of the next line's first instruction, by the .cdb's line records.
    const cdb = fs.readFileSync(process.env.ZELKAR_PROGRAM.replace(/\.ihx$/, ".cdb"), "utf8");
    const record = new RegExp(`^L:C\\$levels\\.c\\$${lines.level2 + 1}\\$[^:]*:([0-9A-F]+)`, "m").exec(cdb);
    assert.ok(record, `no line record for line ${lines.level2 + 1}`);
    const address = parseInt(record[1], 16);
    await runCommand(page, "Remove All Breakpoints");
    await runCommand(page, "Open Disassembly View");
    await currentDisassemblyRow(page);
    const rows = await disassemblyRows(page);
    const index = rows.findIndex((row) => row.address === address);
    assert.ok(index >= 0, `no Disassembly row for 0x${address.toString(16)}:\n${rows.map((r) => r.text).join("\n")}`);
    await clickBreakpointColumn(page, index);
    await runToStop(page, ["F5"], new RegExp(`^level2\\b.*levels\\.c ${lines.level2 + 1}:`));
    // The Registers scope may still show the last stop's values a moment.
    let pc = await registersPC(page);
    for (const start = Date.now(); pc !== address && Date.now() - start < STEP_MS;) {
      await new Promise((resolve) => setTimeout(resolve, 250));
      pc = await registersPC(page);
    }
    assert.equal(pc, address, `stopped at 0x${pc.toString(16)}, the breakpoint is at 0x${address.toString(16)}`);
    await runCommand(page, "Remove All Breakpoints");
  });

  await step("the Debug Console runs zelkar's commands", async () => {
    await ensureStopped(page);
    await consoleType(page, "> help");
    await waitForText(page, ".repl", /regs/);
  });

  await step("the Debug Console evaluates C", async () => {
    await consoleType(page, "origin.x * 2 + ticks");
    const text = await waitForText(page, ".repl", /origin\.x \* 2 \+ ticks[\s\S]*\n\s*-?\d+\s*(\n|$)/);
    assert.doesNotMatch(text, /unknown command/);
  });

  await step("next typed in the console moves the editor and the Call Stack", async () => {
    const before = await topFrame(page);
    await consoleType(page, "> next");
    await waitForNewFrame(page, before, /levels\.c \d+:/, "next in the console");
  });

  await step("go for 500 typed in the console runs and ends in a stop VS Code shows", async () => {
    await page.evaluate((selector) => {
      window.zelkarRan = false;
      const pane = document.querySelector(selector);
      const observer = new MutationObserver(() => {
        if (/running/i.test(pane.innerText)) {
          window.zelkarRan = true;
          observer.disconnect();
        }
      });
      observer.observe(pane, { subtree: true, childList: true, characterData: true });
    }, CALL_STACK_PANE);
    await consoleType(page, "> go for 500");
    await page.waitForFunction((selector) => window.zelkarRan &&
      /paused on/i.test(document.querySelector(selector).innerText), { timeout: STEP_MS, polling: 100 },
    CALL_STACK_PANE);
    await waitForTopFrame(page, /levels\.c \d+:/);
  });

  await step("serial output comes before log point output", async () => {
    await press(page, "Shift", "F5");
    await waitForEnded(page);
    await goToLine(page, lines.after);
    await runCommand(page, "Add Logpoint...");
    await page.waitForSelector(".breakpoint-widget .monaco-editor", { visible: true });
    // Keys typed before the widget's editor has the focus go into the source.
    await page.waitForFunction(() => document.activeElement?.closest(".breakpoint-widget") != null,
      { timeout: STEP_MS, polling: 100 });
    await page.keyboard.type("round {origin.y}");
    await press(page, "Enter");
    await press(page, "F5");
    await waitForTopFrame(page, /^main\b/);
    await press(page, "F5");
    const text = await waitForText(page, ".repl", /round \d+/);
    assert.ok(text.indexOf("start 3") >= 0 && text.indexOf("start 3") < text.search(/round \d+/),
      `the console shows:\n${text}`);
    await press(page, "F6");
    await waitForText(page, CALL_STACK_PANE, /paused on pause/i);
    await runCommand(page, "Remove All Breakpoints");
  });

  await step("a variable in memory offers the Memory view", async () => {
    await ensureStopped(page);
    const text = await expandScope(page, "Globals", /origin/);
    assert.match(text, /origin/);
    const offered = await page.evaluate(() => {
      for (const row of document.querySelectorAll(".debug-variables .monaco-list-row")) {
        if (/^\s*rounds\b/.test(row.innerText)) {
          row.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
          return !!row.querySelector(".codicon-debug-inspect-memory");
        }
      }
      return null;
    });
    assert.equal(offered, true, "no Memory view action beside rounds");
  });

  await step("Shift+F5 stops the session", async () => {
    await press(page, "Shift", "F5");
    await waitForEnded(page);
  });

  await step("a program without a .cdb says where the debug information was looked for", async () => {
    await runCommand(page, "Select and Start Debugging");
    await waitForText(page, ".quick-input-list", "Levels without debug information");
    await page.keyboard.type("without debug");
    await press(page, "Enter");
    const text = await waitForText(page, ".repl", /debug information/i);
    assert.match(text, /bare[\\/]levels\.cdb/);
    await press(page, "Shift", "F5");
  });
});

async function addWatch(page, expression) {
  await runCommand(page, "Debug: Focus on Watch View");
  await page.evaluate(() => {
    const add = document.querySelector(".codicon-watch-expressions-add");
    add.click();
  });
  await page.waitForSelector(".debug-watch .monaco-inputbox input", { visible: true });
  await page.keyboard.type(expression);
  await press(page, "Enter");
  await waitForText(page, ".debug-watch", expression);
}

// Keys that move the target (F5, F10, ...), then the stop they end in,
// told from the one before by its top frame. Gives the new top frame.
async function runToStop(page, keys, pattern) {
  const before = await topFrame(page);
  await press(page, ...keys);
  return waitForNewFrame(page, before, pattern, keys.join("+"));
}

async function waitForNewFrame(page, before, pattern, what) {
  const start = Date.now();
  let frame = before;
  while (Date.now() - start < STEP_MS) {
    frame = await topFrame(page);
    if (frame !== before && pattern.test(frame)) return frame;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`after ${what} from "${before}" the top frame never matched ${pattern}; it shows "${frame}"`);
}

// A step before that failed may have left the target running.
async function ensureStopped(page) {
  if (await page.$(".debug-toolbar .codicon-debug-pause")) {
    await press(page, "F6");
    await waitForText(page, CALL_STACK_PANE, /paused on/i);
  }
}

// The debug toolbar offers Pause while the target runs.
async function waitForRunning(page) {
  await page.waitForSelector(".debug-toolbar .codicon-debug-pause", { visible: true, timeout: STEP_MS });
}

async function waitForEnded(page) {
  await page.waitForSelector(".debug-toolbar", { hidden: true, timeout: STEP_MS });
}

async function clearToasts(page) {
  await runCommand(page, "Notifications: Clear All Notifications");
}

// The Disassembly view's rows: address, and whether the row is the current
// instruction (its breakpoint column shows the stack frame's arrow).
async function disassemblyRows(page) {
  await page.waitForSelector(".disassembly-view .monaco-list-row", { visible: true, timeout: STEP_MS });
  return page.evaluate(() => [...document.querySelectorAll(".disassembly-view .monaco-list-row")]
    .map((row) => ({
      text: row.innerText.replace(/\s+/g, " ").trim(),
      current: !!row.querySelector(".codicon-debug-stackframe"),
      top: row.getBoundingClientRect().top,
    }))
    .sort((a, b) => a.top - b.top)
    .map((row, index) => {
      // A row that starts a source line shows that line first: its address
      // is the last one followed by instruction bytes.
      const matches = [...row.text.matchAll(/(?:^|\s)(?:0x)?([0-9A-Fa-f]{4,8}) (?:[0-9A-Fa-f]{2} )+/g)];
      const match = matches[matches.length - 1];
      return { ...row, index, address: match ? parseInt(match[1], 16) : null };
    }));
}

async function currentDisassemblyRow(page) {
  const start = Date.now();
  let rows = [];
  while (Date.now() - start < STEP_MS) {
    rows = await disassemblyRows(page);
    const current = rows.find((row) => row.current);
    if (current) return current;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`no current row in the Disassembly view:\n${rows.map((row) => row.text).join("\n")}`);
}

async function clickBreakpointColumn(page, index) {
  const rows = await disassemblyRows(page);
  const row = rows[index];
  assert.ok(row && row.address !== null, `no Disassembly row ${index}`);
  const box = await page.evaluate((top) => {
    for (const element of document.querySelectorAll(".disassembly-view .monaco-list-row")) {
      const r = element.getBoundingClientRect();
      if (r.top === top) {
        const cell = element.querySelector(".monaco-table-td") || element;
        const c = cell.getBoundingClientRect();
        return { x: c.x + 8, y: c.y + c.height / 2 };
      }
    }
    return null;
  }, row.top);
  await page.mouse.click(box.x, box.y);
  await page.waitForFunction((top) => {
    for (const element of document.querySelectorAll(".disassembly-view .monaco-list-row")) {
      if (element.getBoundingClientRect().top === top) return !!element.querySelector(".codicon-debug-breakpoint");
    }
    return false;
  }, { timeout: STEP_MS }, row.top);
  return row;
}
