"""A full disk in the real program: a change that cannot be saved is kept, the user hears it once, and the
store service writes it by itself once there is space again; a quit that cannot save says so. A data
folder it may not write (a read-only disk, a folder of another user) is named as the cause instead."""

import errno
import json
import os
import signal
import subprocess
import time
import unittest

from harness import DesktopTestCase

READY = "[webview:info] overlay ready"
NOTICE = ("Tovu", "설정을 저장하지 못했어요. 저장 공간이 남아 있는지 확인해 주세요.")
REFUSED_NOTICE = ("Tovu", "설정을 저장하지 못했어요. 데이터 폴더에 쓸 권한이 있는지 확인해 주세요.")
FAILED_SAVE = "store: could not save the store file settings.json: "


class FullDisk(DesktopTestCase):
    """The data folder is a 1 MiB tmpfs of its own, so that filling it touches nothing else. Mounting
    needs root: without it the tests are skipped (CI runs as root)."""

    def setUp(self):
        super().setUp()
        os.makedirs(self.desktop.data_folder, mode=0o700)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs",
                                  self.desktop.data_folder], capture_output=True, text=True)
        if mounted.returncode != 0:
            if os.geteuid() != 0:
                self.skipTest("mounting a small tmpfs needs root: " + mounted.stderr.strip())
            self.fail("could not mount a tmpfs: " + mounted.stderr.strip())
        self.filler = os.path.join(self.desktop.data_folder, "filler")

    def tearDown(self):
        for tovu in self.instances:
            tovu.kill()
        subprocess.run(["umount", self.desktop.data_folder], check=False)
        super().tearDown()

    def fill(self):
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError as error:
            self.assertEqual(error.errno, errno.ENOSPC)
        finally:
            os.close(fd)

    def settings_place(self):
        with open(os.path.join(self.desktop.data_folder, "settings.json")) as f:
            place = json.load(f)["settings"]["overlay"]
        return place["x"], place["y"]

    def start_placed(self, command=None):
        with open(os.path.join(self.desktop.data_folder, "settings.json"), "w") as f:
            json.dump({"settings": {"overlay": {"x": 300, "y": 200}}}, f)
        tovu = self.start(command=command)
        tovu.wait_for_line(READY, timeout=40)
        overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.desktop.wait_until(lambda: (tovu.geometry(overlay)["X"], tovu.geometry(overlay)["Y"]) == (300, 200), 10,
                                "the overlay at its saved place")
        return tovu, overlay

    def move_while_full(self, tovu, overlay):
        self.fill()
        return self.move_unsaved(tovu, overlay)

    def move_unsaved(self, tovu, overlay):
        self.desktop.run(["xdotool", "windowmove", str(int(overlay, 16)), "420", "260"])
        return self.desktop.wait_until(
            lambda: [line for line in tovu.stderr().splitlines() if line.startswith(FAILED_SAVE)], 15,
            "the failed save on standard error")

    def test_the_move_is_saved_by_itself_once_space_returns_and_the_user_hears_it_once(self):
        tovu, overlay = self.start_placed()
        failed = self.move_while_full(tovu, overlay)
        self.assertIn("No space left on device", failed[0])
        self.desktop.wait_until(lambda: NOTICE in self.desktop.notifications(), 15, "the notice")
        self.assertEqual(self.settings_place(), (300, 200))

        os.remove(self.filler)
        self.desktop.wait_until(lambda: self.settings_place() == (420, 260), 10, "the move on disk")
        # Once it saved, nothing more is said: one notice and one line for the whole episode.
        self.assertEqual(self.desktop.notifications().count(NOTICE), 1)
        self.assertEqual(len([line for line in tovu.stderr().splitlines() if line.startswith("store: ")]), 1,
                         tovu.stderr())
        self.assertIsNone(tovu.process.poll())

    def test_a_quit_that_cannot_save_ends_with_a_failure_naming_the_file(self):
        tovu, overlay = self.start_placed()
        failed = self.move_while_full(tovu, overlay)
        os.kill(tovu.process.pid, signal.SIGTERM)
        self.assertEqual(tovu.wait_exit(timeout=15), 1, tovu.stderr())
        self.assertGreater(len([line for line in tovu.stderr().splitlines() if line.startswith(FAILED_SAVE)]),
                           len(failed), tovu.stderr())
        self.assertEqual(self.settings_place(), (300, 200))


    def test_a_folder_it_may_not_write_is_named_as_the_cause(self):
        from harness import PROGRAM
        cases = [
            # A read-only disk takes the folder's place under the running program (EROFS).
            ("read-only", None, ["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", self.desktop.data_folder],
             ["umount", self.desktop.data_folder], "Read-only file system"),
            # The folder now belongs to another user, and the program (root without its power to pass
            # over permissions, as an ordinary user is) may not write it (EACCES).
            ("another owner", ["setpriv", "--inh-caps=-all", "--bounding-set=-all", PROGRAM],
             ["chown", "65534:65534", self.desktop.data_folder], ["chown", "0:0", self.desktop.data_folder],
             "Permission denied"),
        ]
        for name, command, take_away, give_back, reason in cases:
            with self.subTest(name):
                told = self.desktop.notifications().count(REFUSED_NOTICE)
                tovu, overlay = self.start_placed(command)
                try:
                    subprocess.run(take_away, check=True)
                    failed = self.move_unsaved(tovu, overlay)
                    # The line names the file's path and the system's reason, as for a full disk.
                    self.assertIn(self.desktop.data_folder + "/", failed[0])
                    self.assertIn(reason, failed[0])
                    self.desktop.wait_until(lambda: self.desktop.notifications().count(REFUSED_NOTICE) > told, 15,
                                            "the notice naming the folder's permissions")
                    self.assertNotIn(NOTICE, self.desktop.notifications())
                finally:
                    tovu.kill()
                    subprocess.run(give_back, check=True)


if __name__ == "__main__":
    unittest.main()
