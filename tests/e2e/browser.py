"""Debian's chromium, headless, as the virtual desktop's default web browser, so that the program's
"open in the browser" reaches a real browser that follows the sign-in page's redirect.

The desktop's own XDG folders get a .desktop entry for a small launcher and a mimeapps.list that makes
it the handler of http and https. The launcher writes every address it is given to a file (the test
reads the sign-in page's port and state from it), starts chromium in a session of its own with a
profile inside the test's home, and can send the browser through another address first (`via`: the
address gets "?next=" and the wanted address appended), which a test uses to give the browser cookies.
"""

import json
import os
import re
import signal
import stat
import textwrap
import time
import urllib.parse

DESKTOP_ENTRY = "tovu-test-browser.desktop"

LAUNCHER = textwrap.dedent('''\
    #!/usr/bin/env python3
    import json, os, sys, urllib.parse
    settings = json.load(open(%(settings)r))
    url = sys.argv[1]
    # The environment first: a test that saw the address reads it next.
    with open(settings["environ"], "w") as f:
        json.dump(dict(os.environ), f)
    # And the signals it was started with blocked or ignored (masks as /proc shows them).
    with open("/proc/self/status") as status, open(settings["signals"], "w") as f:
        json.dump({k: int(v, 16) for k, v in (line.split(":\t") for line in status)
                   if k in ("SigBlk", "SigIgn")}, f)
    with open(settings["opened"], "a") as f:
        f.write(url + "\\n")
    if settings.get("via"):
        url = settings["via"] + "?next=" + urllib.parse.quote(url, safe="")
    os.setsid()
    with open(settings["pids"], "a") as f:
        f.write("%%d\\n" %% os.getpid())
    log = os.open(settings["log"], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 1)
    os.dup2(log, 2)
    extra = ["--log-net-log=" + settings["net_log"]] if settings.get("net_log") else []
    os.execvp("chromium", ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--no-default-browser-check", "--disable-background-networking",
                           "--disable-component-update", "--user-data-dir=" + settings["profile"]] + extra + [url])
''')


class DefaultBrowser:
    """The registered browser of one desktop: what it was asked to open, and its processes to end."""

    def __init__(self, desktop, via=None, net_log=False):
        self.desktop = desktop
        home = desktop.home
        self.net_log_path = os.path.join(home, "browser-net-log.json") if net_log else None
        self.opened_path = os.path.join(home, "browser-opened.txt")
        self.pids_path = os.path.join(home, "browser-pids.txt")
        self.log_path = os.path.join(home, "browser-log.txt")
        self.environ_path = os.path.join(home, "browser-environ.json")
        self.signals_path = os.path.join(home, "browser-signals.json")
        settings_path = os.path.join(home, "browser-settings.json")
        with open(settings_path, "w") as f:
            json.dump({"opened": self.opened_path, "pids": self.pids_path, "log": self.log_path,
                       "environ": self.environ_path, "signals": self.signals_path,
                       "profile": os.path.join(home, "browser-profile"), "via": via,
                       "net_log": self.net_log_path}, f)
        launcher = os.path.join(home, "tovu-test-browser")
        with open(launcher, "w") as f:
            f.write(LAUNCHER % {"settings": settings_path})
        os.chmod(launcher, stat.S_IRWXU)

        applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, DESKTOP_ENTRY), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test Browser\nNoDisplay=true\n"
                    "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % launcher)
        config = desktop.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=%s\nx-scheme-handler/https=%s\n"
                    % (DESKTOP_ENTRY, DESKTOP_ENTRY))

    def opened(self):
        """The addresses the desktop asked the browser to open, in order."""
        try:
            with open(self.opened_path) as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except OSError:
            return []

    def environment(self):
        """The environment the launcher was last started with."""
        with open(self.environ_path) as f:
            return json.load(f)

    def signals(self):
        """The masks of the signals the launcher was last started with blocked and ignored:
        {"SigBlk": mask, "SigIgn": mask}, bit n - 1 for signal n."""
        with open(self.signals_path) as f:
            return json.load(f)

    def wait_for_opened(self, count=1, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            opened = self.opened()
            if len(opened) >= count:
                return opened
            time.sleep(0.1)
        raise AssertionError("the browser was asked to open %r within %ss, not %d addresses; its log: %s"
                             % (self.opened(), timeout, count, self.log()))

    def sign_in_request(self, index=-1):
        """The port and state of a sign-in page the browser was asked to open."""
        url = urllib.parse.urlsplit(self.opened()[index])
        query = urllib.parse.parse_qs(url.query)
        return int(query["port"][0]), query["state"][0]

    def sent_requests(self, host, path):
        """The requests the browser sent to `host` (as its Host header reads) for a path starting with
        `path`, from its network log (a browser made with `net_log`): for each, the request line, the
        header lines and the request head's size in bytes. The log leaves out cookie values but gives
        their length, which the size counts."""
        sent = []
        try:
            with open(self.net_log_path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError:
            return sent
        for raw in lines:
            raw = raw.strip().rstrip(",")
            if not raw.startswith('{"params"') or '"line":"GET ' not in raw:
                continue
            try:
                params = json.loads(raw)["params"]
            except (ValueError, KeyError):
                continue
            line, headers = params.get("line", ""), params.get("headers", [])
            if not line.startswith("GET " + path) or "Host: " + host not in headers:
                continue
            size = len(line.encode()) + 2
            for header in headers:
                stripped = re.fullmatch(r"([^:]+: )\[(\d+) bytes were stripped\]", header)
                size += (len(stripped.group(1)) + int(stripped.group(2)) if stripped else len(header.encode())) + 2
            sent.append({"line": line, "headers": headers, "size": size})
        return sent

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def close(self):
        """Ends every browser the launcher started (each leads a session of its own)."""
        try:
            with open(self.pids_path) as f:
                pids = [int(line) for line in f if line.strip()]
        except OSError:
            pids = []
        for pid in pids:
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
