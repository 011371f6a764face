#!/usr/bin/env python3
"""Peak memory of a long zelkar dap session on the simulated probe: for each
count, that many stops (a step by instruction, then what an editor asks at a
stop: the stack, the frame's scopes and locals, the globals, two watches),
with the adapter's peak resident set size (VmHWM) read before it ends.

  scripts/dap-session-memory.py [ZELKAR [HEX [COUNT...]]]

Defaults: build/native/hosttool/zelkar, its sample program, 1000 and 10000.
"""
import json
import subprocess
import sys


def main():
    zelkar = sys.argv[1] if len(sys.argv) > 1 else "build/native/hosttool/zelkar"
    hex_file = sys.argv[2] if len(sys.argv) > 2 else "build/native/hosttool/sample/blinky.ihx"
    counts = [int(c) for c in sys.argv[3:]] or [1000, 10000]
    for count in counts:
        adapter = subprocess.Popen([zelkar, "dap"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        seq = 0

        def send(command, arguments=None):
            nonlocal seq
            seq += 1
            message = {"seq": seq, "type": "request", "command": command}
            if arguments is not None:
                message["arguments"] = arguments
            body = json.dumps(message).encode()
            adapter.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            adapter.stdin.flush()
            return seq

        def read():
            header = b""
            while not header.endswith(b"\r\n\r\n"):
                byte = adapter.stdout.read(1)
                if not byte:
                    raise SystemExit("zelkar dap ended early")
                header += byte
            length = int(header.split(b":")[1].split(b"\r")[0])
            return json.loads(adapter.stdout.read(length))

        def until(predicate):
            while True:
                message = read()
                if predicate(message):
                    return message

        def request(command, arguments=None):
            asked = send(command, arguments)
            return until(lambda m: m.get("type") == "response" and m.get("request_seq") == asked)

        def stopped_after(command, arguments=None):
            send(command, arguments)
            until(lambda m: m.get("event") == "stopped")

        request("initialize", {"adapterID": "memory"})
        request("launch", {"program": hex_file, "probe": "sim"})
        stopped_after("configurationDone")
        for _ in range(count):
            stopped_after("stepIn", {"threadId": 1, "granularity": "instruction"})
            request("stackTrace", {"threadId": 1})
            request("scopes", {"frameId": 0})
            request("variables", {"variablesReference": 1000})
            request("variables", {"variablesReference": 2})
            request("evaluate", {"expression": "total", "context": "watch"})
            request("evaluate", {"expression": "sums", "context": "watch"})
        with open("/proc/%d/status" % adapter.pid) as status:
            peak = next(line.split()[1] for line in status if line.startswith("VmHWM"))
        request("disconnect")
        adapter.stdin.close()
        adapter.wait(30)
        print("%6d stops: peak RSS %6s KB" % (count, peak))


if __name__ == "__main__":
    main()
