// zelkar dap as an editor drives it, through the Debug Adapter Protocol's
// own test client, on the simulated chip with sdcc programs built by the
// native build. ZELKAR names the zelkar binary, ZELKAR_SAMPLE the sample
// program, ZELKAR_CALL_CHAIN a program whose timer interrupt calls into
// functions while main runs calls of its own, ZELKAR_WATCH a program with
// structs, bits and pointers.
//
// Under Wine (zelkar.exe on the test twin of ZELKAR.dll) ZELKAR_WINDOWS_PATHS=1
// hands the adapter Windows paths (drive Z: is the Linux root), and
// ZELKAR_NO_SERIAL=1 leaves out the chip's serial output, which the twin
// keeps inside the DLL.
'use strict';

const assert = require('assert');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const windowsPaths = process.env.ZELKAR_WINDOWS_PATHS === '1';
const serialOutput = process.env.ZELKAR_NO_SERIAL !== '1';

// A path as the adapter's file system names it.
function adapterPath(file) {
    return windowsPaths ? 'Z:' + path.resolve(file).replace(/\//g, '\\') : file;
}

const zelkar = process.env.ZELKAR;
const sample = adapterPath(process.env.ZELKAR_SAMPLE);
const callChain = adapterPath(process.env.ZELKAR_CALL_CHAIN);
const watch = adapterPath(process.env.ZELKAR_WATCH);

// The stopped event that follows what `act` sends: the waiter is set up
// first, as the event may come before the request's own response.
async function stoppedAfter(dc, act) {
    const stopped = dc.waitForEvent('stopped');
    await act();
    return stopped;
}

function launchArgs(program, extra) {
    return Object.assign({ program, probe: 'sim' }, extra || {});
}

describe('zelkar dap', function () {
    let dc;

    beforeEach(async function () {
        dc = new DebugClient(zelkar, 'dap', 'zelkar');
        await dc.start();
    });

    afterEach(async function () {
        await dc.stop();
    });

    it('stops at main after flashing, with flash progress', async function () {
        const progress = dc.waitForEvent('progressStart');
        await dc.initializeRequest({ adapterID: 'zelkar', supportsProgressReporting: true, linesStartAt1: true });
        const stopped = await stoppedAfter(dc, () =>
            Promise.all([dc.launch(launchArgs(sample)), dc.configurationSequence(), progress]));
        assert.strictEqual(stopped.body.reason, 'entry');
        const trace = await dc.stackTraceRequest({ threadId: 1 });
        assert.strictEqual(trace.body.stackFrames[0].name, 'main');
        assert.strictEqual(trace.body.stackFrames[0].source.name, 'blinky.c');
    });

    it('answers each line breakpoint on its own', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await dc.launch(launchArgs(sample, { stopOnEntry: true }));
        const lines = [29, 999, 38, 47, 49, 54, 56];
        const set = await dc.setBreakpointsRequest({
            source: { path: 'blinky.c' },
            breakpoints: lines.map((line) => ({ line })),
        });
        const answered = set.body.breakpoints;
        assert.strictEqual(answered.length, lines.length);
        assert.strictEqual(answered[0].line, 30, 'a line without code moves to the next with code');
        assert.strictEqual(answered[1].verified, false);
        assert.strictEqual(answered[1].message, 'no code at this line');
        assert.strictEqual(answered[6].verified, false);
        assert.strictEqual(answered[6].message, 'the probe has five hardware breakpoints; this is the sixth');
    });

    it('continues to a hit count, weighs a condition, and shows the serial output', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await dc.launch(launchArgs(sample, { stopOnEntry: true }));
        await dc.setBreakpointsRequest({
            source: { path: 'blinky.c' },
            breakpoints: [{ line: 32, hitCondition: '3' }],
        });
        await stoppedAfter(dc, () => dc.configurationDoneRequest());
        const serial = serialOutput ? dc.assertOutput('stdout', 'Hello from Zelkar') : Promise.resolve();
        const stopped = await stoppedAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.strictEqual(stopped.body.reason, 'breakpoint');
        await serial;
        const total = await dc.evaluateRequest({ expression: 'total', context: 'watch' });
        assert.strictEqual(total.body.result, '10');

        await dc.setBreakpointsRequest({
            source: { path: 'blinky.c' },
            breakpoints: [{ line: 32, condition: 'total >= 60' }],
        });
        await stoppedAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        const later = await dc.evaluateRequest({ expression: 'total', context: 'watch' });
        assert.strictEqual(later.body.result, '60');
    });

    it('steps over, into and out of calls onto the right lines', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await stoppedAfter(dc, () => Promise.all([dc.launch(launchArgs(sample)), dc.configurationSequence()]));
        const line = async () => (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0].line;
        await stoppedAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        assert.strictEqual(await line(), 47);
        await stoppedAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        assert.strictEqual(await line(), 48);
        await stoppedAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        assert.strictEqual(await line(), 49);
        await stoppedAfter(dc, () => dc.stepInRequest({ threadId: 1 }));
        const inside = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
        assert.strictEqual(inside[0].name, 'add');
        assert.strictEqual(inside[1].name, 'main');
        await stoppedAfter(dc, () => dc.stepOutRequest({ threadId: 1 }));
        const back = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
        assert.strictEqual(back[0].name, 'main');
        assert.strictEqual(back[0].line, 50, 'stepOut runs on to the start of the line after the call');
    });

    it('shows the stack inside an interrupt handler, locals and globals', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await dc.launch(launchArgs(callChain, { stopOnEntry: true }));
        await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'tally' }] });
        await stoppedAfter(dc, () => dc.configurationDoneRequest());
        const stopped = await stoppedAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.strictEqual(stopped.body.reason, 'breakpoint');
        const frames = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
        assert.strictEqual(frames[0].name, 'tally');
        assert.strictEqual(frames[1].name, 'timer0_isr <interrupt>');
        assert.strictEqual(frames[frames.length - 1].name, 'main');
        const scopes = (await dc.scopesRequest({ frameId: frames.length - 1 })).body.scopes;
        assert.deepStrictEqual(scopes.map((s) => s.name), ['Locals', 'Registers', 'Globals', 'SFRs']);
        const globals = (await dc.variablesRequest({ variablesReference: scopes[2].variablesReference })).body.variables;
        assert.ok(globals.some((v) => v.name === 'ticks'), JSON.stringify(globals));
    });

    it('expands a struct, shows bits and sbits, and watches a member', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await dc.launch(launchArgs(watch, { stopOnEntry: true }));
        await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'scale' }] });
        await stoppedAfter(dc, () => dc.configurationDoneRequest());
        await stoppedAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        const scopes = (await dc.scopesRequest({ frameId: 0 })).body.scopes;
        const globals = (await dc.variablesRequest({ variablesReference: scopes[2].variablesReference })).body.variables;
        const byName = (list, name) => list.find((v) => v.name === name);
        // sdcc gives a relocatable __bit no address; a placed one is read.
        const armed = byName(globals, 'armed');
        assert.ok(armed, JSON.stringify(globals));
        assert.strictEqual(armed.type, '__bit', JSON.stringify(armed));
        assert.strictEqual(armed.value, '1');
        for (const noise of ['scale', '__xinit_readings', 'P1', 'TI']) {
            assert.ok(!byName(globals, noise), `${noise} is not among the program's variables`);
        }
        const current = byName(globals, 'current');
        assert.ok(current.variablesReference > 0);
        const members = (await dc.variablesRequest({ variablesReference: current.variablesReference })).body.variables;
        assert.deepStrictEqual(members.map((m) => m.name).slice(0, 4), ['level', 'tag', 'total', 'history']);
        assert.strictEqual(byName(members, 'level').value, '-300');
        assert.strictEqual(byName(members, 'offset').value, '-3');
        const declared = byName(globals, 'sfr and sbit');
        const sfrNames = (await dc.variablesRequest({ variablesReference: declared.variablesReference })).body.variables;
        assert.strictEqual(byName(sfrNames, 'LED').value, '0');
        const watched = await dc.evaluateRequest({ expression: 'to_current->total', context: 'watch', frameId: 0 });
        assert.strictEqual(watched.body.result, '100000');
    });

    it('pauses a running target, reads xdata, disassembles, and disconnects while running', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar', linesStartAt1: true });
        await stoppedAfter(dc, () => Promise.all([dc.launch(launchArgs(sample)), dc.configurationSequence()]));
        await dc.continueRequest({ threadId: 1 });
        const paused = await stoppedAfter(dc, () => dc.pauseRequest({ threadId: 1 }));
        assert.strictEqual(paused.body.reason, 'pause');
        const memory = await dc.send('readMemory', { memoryReference: 'xdata:0x0001', count: 8 });
        assert.strictEqual(Buffer.from(memory.body.data, 'base64').length, 8);
        const code = await dc.send('disassemble', { memoryReference: '0x0000', instructionCount: 3 });
        assert.strictEqual(code.body.instructions[0].instruction, 'LJMP 0011H');
        await dc.continueRequest({ threadId: 1 });
        const output = dc.assertOutput('console', 'Debug session ended');
        await dc.disconnectRequest({});
        await output;
    });

    it("says in launch.json's words that no probe is attached, the driver's box with English beside it", async function () {
        const said = [];
        dc.on('output', (event) => said.push(event.body));
        await dc.initializeRequest({ adapterID: 'zelkar' });
        await assert.rejects(dc.launch({ program: sample, probe: 'usb' }), (error) => {
            assert.match(error.message, /"probe": "sim" in launch\.json/);
            assert.doesNotMatch(error.message, /--sim/);
            return true;
        });
        const boxes = said.filter((output) => output.category === 'important');
        if (!windowsPaths) assert.ok(boxes.length > 0, 'the driver says it found no probe');
        for (const box of boxes) assert.match(box.output, /\n {2}\(.+\)\n$/, box.output);
        assert.ok(!said.some((output) => /ended/.test(output.output)), 'no session began, so none ended');
    });

    it('answers a mistake with an error', async function () {
        await dc.initializeRequest({ adapterID: 'zelkar' });
        await assert.rejects(dc.send('stackTrace', { threadId: 1 }), /launch or attach first/);
        await assert.rejects(dc.launch({ program: adapterPath(path.join(__dirname, 'no-such.ihx')), probe: 'sim' }));
    });
});
