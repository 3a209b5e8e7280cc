#!/usr/bin/env python3
"""Runs a program beside the local web-service stand-in (server.py), as scripts/run.sh does for Tovu.

    python3 tools/webservice/launch.py [--port 18790] [--state-file PATH] [--log PATH] -- PROGRAM [ARGS...]

When nothing listens on 127.0.0.1:PORT it starts the stand-in there, keeping its state in the state file
(by default "$XDG_STATE_HOME/tovu-webservice/state.json", $XDG_STATE_HOME being ~/.local/state when unset),
so that a session given out on one run still answers on the next; it ends the stand-in when the program
has ended. A stand-in that already listens there is used as it is. Anything else on that port stops the
start before the program runs (exit code 1), with a line that names the port.

SIGINT, SIGTERM and SIGHUP reach the program once (it runs in a process group of its own, so a Ctrl-C in
the terminal is passed on by this process, not sent twice); the exit code is the program's.
"""

import argparse
import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "server.py")
DEFAULT_PORT = 18790
SERVER_NAME = "tovu-web-service-stand-in"
STATE_KEYS = {"credits", "sessions", "pendingFailures", "replyDelayMs", "autoApprove"}
PROBE_TIMEOUT = 5
START_TIMEOUT = 30
STOP_TIMEOUT = 5


def default_state_file(environ=os.environ):
    state_home = environ.get("XDG_STATE_HOME", "")
    if not os.path.isabs(state_home):
        state_home = os.path.join(os.path.expanduser("~"), ".local", "state")
    return os.path.join(state_home, "tovu-webservice", "state.json")


def probe(port):
    """What listens on 127.0.0.1:port: None (nothing), "stand-in", or a text saying what else answered.

    Only the stand-in answers GET /_control/state with its own server name and a JSON object of its
    state's keys."""
    try:
        connection = socket.create_connection(("127.0.0.1", port), timeout=PROBE_TIMEOUT)
    except ConnectionRefusedError:
        return None
    except OSError as error:
        return "connecting failed: %s" % (error.strerror or error)
    connection.close()
    client = http.client.HTTPConnection("127.0.0.1", port, timeout=PROBE_TIMEOUT)
    try:
        client.request("GET", "/_control/state")
        answer = client.getresponse()
        body = answer.read(64 * 1024)
    except (OSError, http.client.HTTPException) as error:
        return "no HTTP answer to GET /_control/state (%s)" % (type(error).__name__ if not str(error) else error)
    finally:
        client.close()
    server = answer.getheader("Server", "")
    try:
        state = json.loads(body.decode("utf-8"))
    except ValueError:
        state = None
    if answer.status == 200 and server.split()[0:1] == [SERVER_NAME] and isinstance(state, dict) \
            and STATE_KEYS <= set(state):
        return "stand-in"
    return "GET /_control/state answered %d%s" % (answer.status, ", server %r" % server if server else "")


def start_stand_in(port, state_file, log_path):
    """Starts the stand-in and waits until it answers; returns its process, or None after saying why not."""
    log = open(log_path, "wb")
    process = subprocess.Popen(
        [sys.executable, SERVER, "--host", "127.0.0.1", "--port", str(port), "--state-file", state_file],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    log.close()
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            break
        if probe(port) == "stand-in":
            return process
        time.sleep(0.1)
    if process.poll() is None:
        stop(process)
        print("The web service stand-in did not answer on 127.0.0.1:%d within %d s." % (port, START_TIMEOUT),
              file=sys.stderr)
    else:
        print("The web service stand-in did not start on 127.0.0.1:%d (exit code %d):" % (port, process.returncode),
              file=sys.stderr)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        sys.stderr.write(f.read())
    return None


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_program(argv):
    """Runs the program in a process group of its own, passing SIGINT, SIGTERM and SIGHUP on; its exit code."""
    try:
        program = subprocess.Popen(argv, process_group=0)
    except OSError as error:
        print("cannot run %s: %s" % (argv[0], error.strerror or error), file=sys.stderr)
        return 127

    def pass_on(signum, frame):
        if program.poll() is None:
            program.send_signal(signum)

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, pass_on)
    # Standing in the terminal's foreground, the program reads and stops as if it were run directly.
    foreground = None
    try:
        if os.isatty(sys.stdin.fileno()) and os.tcgetpgrp(sys.stdin.fileno()) == os.getpgrp():
            foreground = sys.stdin.fileno()
    except OSError:
        foreground = None
    if foreground is not None:
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(foreground, program.pid)
    try:
        code = program.wait()
    finally:
        if foreground is not None:
            try:
                os.tcsetpgrp(foreground, os.getpgrp())
            except OSError:
                pass
    return code if code >= 0 else 128 - code


def main(argv=None):
    parser = argparse.ArgumentParser(description="Runs a program beside the local web-service stand-in.")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="the stand-in's port (default %(default)s)")
    parser.add_argument("--state-file", default=None, help="the stand-in's state file (default %s)"
                        % default_state_file().replace(os.path.expanduser("~"), "~", 1))
    parser.add_argument("--log", default=os.devnull, help="where the stand-in's output goes")
    parser.add_argument("program", nargs=argparse.REMAINDER, help="-- and the program to run")
    options = parser.parse_args(sys.argv[1:] if argv is None else argv)
    program = options.program[1:] if options.program[:1] == ["--"] else options.program
    if not program:
        parser.error("no program given")
    if not 1 <= options.port <= 65535:
        parser.error("--port must be 1..65535")
    state_file = options.state_file or default_state_file()
    address = "http://127.0.0.1:%d" % options.port

    found = probe(options.port)
    stand_in = None
    if found == "stand-in":
        print("A web service stand-in already runs on %s; Tovu uses that one." % address, flush=True)
    elif found is not None:
        print("Something else listens on 127.0.0.1:%d, not the web service stand-in (%s). Stop it, or "
              "build Tovu for another web service address (TOVU_WEB_BASE_URL)." % (options.port, found),
              file=sys.stderr)
        return 1
    else:
        stand_in = start_stand_in(options.port, state_file, options.log)
        if stand_in is None:
            return 1
        print("Web service stand-in on %s (state: %s)" % (address, state_file), flush=True)
    try:
        return run_program(program)
    finally:
        if stand_in is not None:
            stop(stand_in)


if __name__ == "__main__":
    sys.exit(main())
