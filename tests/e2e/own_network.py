"""A network namespace of this process's own, with only its loopback up.

The program under test talks to the web service at the address it was built with (127.0.0.1:18790 by
default), and the tests start the stand-in on that port. A Tovu that runs on the same machine, with its
own stand-in, holds that port too; so does another test run. In a network namespace of its own the test
has a loopback of its own: its stand-in, its X server's and session bus's abstract sockets and the
program it starts meet nothing outside, and nothing outside meets them.

`enter()` moves this process into a new network namespace (once; later calls do nothing). Every process
it starts afterwards is in it too, and its environment says so (TOVU_OWN_NETWORK): such a process, a
test's helper script that imports the stand-in say, stays in it rather than making one of its own. As root that is a plain new network namespace (also inside one made by
`unshare -n`); as another user a new user namespace that maps the user to itself comes with it, so the
programs started run as the same user with no more rights than before. It must run before any other
thread starts (a process with threads cannot enter a new user namespace). Where neither is allowed it
fails saying so: running the tests on the machine's own loopback would meet whatever listens there."""

import ctypes
import errno
import fcntl
import os
import socket
import struct
import threading

CLONE_NEWNET = 0x40000000
CLONE_NEWUSER = 0x10000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1

_entered = False
MARK = "TOVU_OWN_NETWORK"
# The namespace the process was in before it entered its own.
left = None


class NoOwnNetwork(RuntimeError):
    pass


def _unshare(flags):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(ctypes.c_int(flags)) != 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code))


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


def _loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s.fileno(), SIOCGIFFLAGS, request + b"\0" * 22)[:18])[1]
        fcntl.ioctl(s.fileno(), SIOCSIFFLAGS, struct.pack("16sH", b"lo", flags | IFF_UP) + b"\0" * 22)


def namespace_id():
    """The id of this process's network namespace (the inode /proc/self/ns/net names)."""
    return os.readlink("/proc/self/ns/net")


def enter():
    global _entered, left
    if _entered or os.environ.get(MARK) == namespace_id():
        return
    if threading.active_count() > 1:
        raise NoOwnNetwork("a network namespace of its own must be entered before any thread starts")
    before = namespace_id()
    tried = []
    try:
        _unshare(CLONE_NEWNET)
    except OSError as error:
        tried.append("a network namespace: %s" % error.strerror)
        if error.errno not in (errno.EPERM, errno.EACCES):
            raise NoOwnNetwork("could not make a network namespace of its own: " + error.strerror) from error
        uid, gid = os.getuid(), os.getgid()
        try:
            _unshare(CLONE_NEWUSER | CLONE_NEWNET)
            _write("/proc/self/setgroups", "deny")
            _write("/proc/self/uid_map", "%d %d 1" % (uid, uid))
            _write("/proc/self/gid_map", "%d %d 1" % (gid, gid))
        except OSError as error:
            tried.append("a user and network namespace: %s" % error.strerror)
            raise NoOwnNetwork(
                "the end-to-end tests run on a loopback of their own, so that a running Tovu, its stand-in or "
                "another test run on this machine cannot meet them; this process may not make one (%s). Run "
                "them as root, or allow unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1)"
                % "; ".join(tried)) from error
    if namespace_id() == before:
        raise NoOwnNetwork("the network namespace did not change")
    _loopback_up()
    left = before
    os.environ[MARK] = namespace_id()
    _entered = True
