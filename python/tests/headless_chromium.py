"""Headless Chromium driven by Selenium, for the report page's tests and its
timing: a fresh profile, nothing of the browser's own that talks to the
network, WebGL from the software renderer, and the console and network logs
kept for the tests to read."""
import os
import shutil
import tempfile

#: Why the browser tests cannot run here, or None when they can.
def missing():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "Selenium is not installed (Debian: python3-selenium)"
    if _chromium() is None:
        return "Chromium is not installed (Debian: chromium)"
    if _driver() is None:
        return "ChromeDriver is not installed (Debian: chromium-driver)"
    return None


def severe(entries):
    """The console entries that are errors."""
    return [e for e in entries if e["level"] == "SEVERE"]


def _chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def _driver():
    return shutil.which("chromedriver") or ("/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)


def arguments(profile):
    """The browser's switches: headless with a fresh profile; no updater,
    sync, background fetches or QUIC; WebGL on the SwiftShader software
    renderer, asked for by name since Chromium no longer falls back to it
    silently (it warns on the console); no sandbox only as root, where
    Chromium refuses to start with one."""
    switches = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-default-apps",
                "--disable-extensions", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                f"--user-data-dir={profile}", "--window-size=1400,2400"]
    if os.geteuid() == 0:
        switches.append("--no-sandbox")
    return switches


class Browser:
    """One Chromium with its driver; close() ends both and removes the profile."""

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="tovi-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = _chromium()
        for switch in arguments(self.profile):
            options.add_argument(switch)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(_driver()), options=options)
        except BaseException:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(60)

    def open(self, path, timeout=60):
        """Opens a page from a file and waits until the report says it is
        ready (or failed); returns the seconds from the request to ready."""
        import time

        start = time.perf_counter()
        self.driver.get("file://" + os.path.abspath(path))
        while time.perf_counter() - start < timeout:
            state = self.driver.execute_script(
                "var r = window.toviReport; return r ? [r.ready, r.errors.length] : [false, 0];")
            if state[0] or state[1]:
                return time.perf_counter() - start
            time.sleep(0.01)
        raise TimeoutError(f"the report page {path} was not ready after {timeout} s")

    def console(self):
        """The console's entries since the last call."""
        return self.driver.get_log("browser")

    def network(self):
        """The network events (Network.requestWillBeSent) since the last call: their URLs."""
        import json

        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def pixel(self, panel, x, y):
        """The offset from the centre of the plot panel (an element's id) of
        its point of data (x, y), for a pointer to move to."""
        return self.driver.execute_script("""
            var gd = document.getElementById(arguments[0]), L = gd._fullLayout, r = gd.getBoundingClientRect();
            return [L._size.l + L.xaxis.l2p(arguments[1]) - r.width / 2,
                    L._size.t + L.yaxis.l2p(arguments[2]) - r.height / 2];
            """, panel, float(x), float(y))

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
