"""The program started signed in, for the benchmarks: a signed-out start shows the sign-in card and
never gets to the overlay.

    from signed_in import SignedIn

    with SignedIn(build) as service:           # the stand-in on the build's configured address
        service.write_auth(data_folder)        # before each launch of the program
        ...                                    # service.stand_in is the StandIn (its request log)

The local web-service stand-in (tools/webservice/server.py, through tests/e2e/stand_in.py) listens on
the address the build was configured with (TOVU_WEB_BASE_URL in BUILD/CMakeCache.txt), the program's
own address for the web service, and signs in once through its sign-in page; its session goes into
auth.json as the program stores a sign-in. The session lives as long as the stand-in does.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import stand_in  # noqa: E402


def configured_base_url(build):
    """TOVU_WEB_BASE_URL as the build in `build` was configured, or None when it cannot be read."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("TOVU_WEB_BASE_URL:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


class SignedIn:
    """The stand-in on the build's address with one signed-in session; a context manager."""

    def __init__(self, build, credits=100000, reply_delay_ms=0):
        base_url = configured_base_url(build)
        if base_url is None:
            raise SystemExit("cannot read TOVU_WEB_BASE_URL from %s/CMakeCache.txt (configure the build first)" % build)
        # The stand-in module and the end-to-end harness read the address from the environment.
        os.environ["TOVU_WEB_BASE_URL"] = base_url
        self.base_url = base_url
        self.stand_in = stand_in.StandIn(credits=credits, auto_approve=True, reply_delay_ms=reply_delay_ms)
        self.session = None

    def __enter__(self):
        self.stand_in.start()
        try:
            self.session = self.stand_in.sign_in()
        except BaseException:
            self.stand_in.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stand_in.stop()

    def write_auth(self, data_folder):
        """auth.json with the session in the program's data folder (XDG_DATA_HOME/<app id>)."""
        return stand_in.write_auth_file(data_folder, self.session)


def data_folder(xdg_data_home):
    """The program's data folder under an XDG_DATA_HOME."""
    import harness

    return os.path.join(xdg_data_home, harness.DATA_FOLDER_NAME)
