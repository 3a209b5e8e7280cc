"""scripts/run.sh as a user meets it, in a copy of the scripts with stand-ins for cmake, npm and the
package check on PATH: which targets it builds, what it prints on success (one line per stage), and that
a failed stage shows its whole output; and that bench/run.sh sets up the packages before it builds."""

import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COPIED = ["scripts/run.sh", "bench/run.sh", "scripts/deps.sh", "scripts/quietly.sh", "tools/webservice/launch.py",
          "tools/webservice/server.py"]
# Each tool prints what a real run prints that a user cannot act on, marked "noise", and fails when
# its variable says so.
TOOLS = {
    "cmake": '''\
        #!/usr/bin/env python3
        import os, sys
        with open(os.environ["CALLS"], "a") as f:
            f.write("cmake " + " ".join(sys.argv[1:]) + "\\n")
        if "--preset" in sys.argv:
            print("-- Configuring done (noise)")
            print("CMake Warning: noise in the configure step", file=sys.stderr)
            os.makedirs("build", exist_ok=True)
            with open("build/CMakeCache.txt", "w") as f:
                f.write("TOVU_WEB_BASE_URL:STRING=" + os.environ["WEB_BASE_URL"] + "\\n")
            sys.exit(int(os.environ.get("CONFIGURE_EXIT", "0")))
        print("[1/71] Building the front end (noise)")
        print("(!) Your Vite config uses features that are unsupported (noise)", file=sys.stderr)
        print(" WARN  `inlineDynamicImports` option is deprecated (noise)")
        with open("build/tovu", "w") as f:
            f.write("#!/bin/sh\\necho '[webview:info] overlay ready'\\n")
        os.chmod("build/tovu", 0o755)
        sys.exit(int(os.environ.get("BUILD_EXIT", "0")))
        ''',
    "npm": '''\
        #!/usr/bin/env python3
        import os, sys
        with open(os.environ["CALLS"], "a") as f:
            f.write("npm " + " ".join(sys.argv[1:]) + "\\n")
        print("added 183 packages in 9s (noise)")
        print("npm warn deprecated something (noise)", file=sys.stderr)
        if os.environ.get("NPM_EXIT", "0") == "0":
            os.makedirs("node_modules", exist_ok=True)
            open("node_modules/.package-lock.json", "w").close()
        sys.exit(int(os.environ.get("NPM_EXIT", "0")))
        ''',
    "node": "#!/bin/sh\nexit 0\n",
    # Every Debian package counts as installed, so no test ever installs one.
    "dpkg-query": "#!/bin/sh\necho 'install ok installed'\n",
}
STAGES = ["Configuring the build in build/", "Building Tovu (the first build takes a few minutes)"]
WEB_BASE_URL = "https://service.example"


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tovu-run-script-")
        self.addCleanup(shutil.rmtree, self.root, True)
        for path in COPIED:
            os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, path), os.path.join(self.root, path))
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for name, text in TOOLS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(textwrap.dedent(text))
            os.chmod(path, 0o755)
        os.makedirs(os.path.join(self.root, "frontend"))
        open(os.path.join(self.root, "frontend", "package-lock.json"), "w").close()
        self.calls = os.path.join(self.root, "calls.log")

    def run_script(self, **variables):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], CALLS=self.calls,
                   WEB_BASE_URL=WEB_BASE_URL, **variables)
        return subprocess.run(["bash", os.path.join(self.root, "scripts", "run.sh")], env=env, capture_output=True,
                              text=True, timeout=60, stdin=subprocess.DEVNULL)

    def called(self):
        with open(self.calls) as f:
            return f.read().splitlines()

    def test_a_run_builds_the_program_alone_and_prints_one_line_per_stage(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["Installing the front end's npm packages (frontend/node_modules)"] + STAGES
                         + ["Starting Tovu (web service: %s)" % WEB_BASE_URL, "[webview:info] overlay ready"])
        self.assertEqual(result.stderr, "")
        self.assertEqual([c for c in self.called() if c.startswith("cmake")],
                         ["cmake --preset default", "cmake --build build --target tovu"])

        again = self.run_script()
        self.assertEqual(again.stdout.splitlines()[:2], STAGES, "the npm packages were installed again")

    def test_a_failed_stage_shows_its_whole_output_and_stops(self):
        cases = {
            "npm": ({"NPM_EXIT": "1"}, "npm ci --no-audit --no-fund",
                    ["added 183 packages in 9s (noise)", "npm warn deprecated something (noise)"]),
            "configure": ({"CONFIGURE_EXIT": "1"}, "cmake --preset default",
                          ["-- Configuring done (noise)", "CMake Warning: noise in the configure step"]),
            "build": ({"BUILD_EXIT": "2"}, "cmake --build build --target tovu",
                      ["[1/71] Building the front end (noise)",
                       "(!) Your Vite config uses features that are unsupported (noise)",
                       " WARN  `inlineDynamicImports` option is deprecated (noise)"]),
        }
        for name, (variables, command, output) in cases.items():
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.root, "frontend", "node_modules"), ignore_errors=True)
                result = self.run_script(**variables)
                self.assertEqual(result.returncode, 1)
                self.assertNotIn("overlay ready", result.stdout)
                self.assertNotIn("noise", result.stdout)
                lines = result.stderr.splitlines()
                self.assertEqual(sorted(lines[:-1]), sorted(output))
                self.assertEqual(lines[-1], "Failed: " + command)

    def test_the_benchmarks_set_up_the_packages_before_they_build(self):
        # A fresh checkout: no build folder, no frontend/node_modules (the front end's build needs Vite).
        build = os.path.join(self.root, "build")
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], CALLS=self.calls,
                   WEB_BASE_URL=WEB_BASE_URL, BUILD_DIR=build)
        subprocess.run(["sh", os.path.join(self.root, "bench", "run.sh")], env=env, capture_output=True, text=True,
                       timeout=60, stdin=subprocess.DEVNULL)
        calls = self.called()
        self.assertEqual(calls[:2], ["npm ci --no-audit --no-fund", "cmake --preset default -B " + build])
        self.assertTrue(any(c.startswith("cmake --build %s --target tovu " % build) for c in calls[2:]), calls)


if __name__ == "__main__":
    unittest.main()
