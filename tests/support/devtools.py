"""Debian's chromium, headless, driven through its DevTools protocol: a page to open, scripts to
run in it before its own and after, a real click (a user's gesture), a screenshot.

    browser = Browser(extra_args)
    page = browser.new_page()
    page.add_init_script("window.x = 1")
    page.navigate("https://127.0.0.1:8889/")
    page.evaluate("document.title")
"""
import base64
import fcntl
import itertools
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time



class DevToolsError(Exception):
    pass


def chromium_path():
    return shutil.which("chromium")


class Browser:
    def __init__(self, args=(), window=(1280, 900), launcher=()):
        """launcher: a command the browser runs under (taskset -c N for a benchmark, ip netns exec
        NS for a browser on another network). The protocol goes over two pipes (the browser's
        descriptors 3 and 4), which reach a browser in any network namespace."""
        chromium = chromium_path()
        if not chromium:
            raise DevToolsError("Debian's chromium is not installed")
        self.profile = tempfile.mkdtemp(prefix="vx-chromium-")
        command = [chromium, "--headless=new", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-default-apps",
                   "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                   "--window-size=%d,%d" % window, "--remote-debugging-pipe",
                   "--user-data-dir=" + self.profile, *args, "about:blank"]
        # Root cannot run Chromium's sandbox; a user's browser keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        to_browser, self._to_browser = os.pipe()
        self._from_browser, from_browser = os.pipe()
        # Above 4, so that the browser's 3 and 4 are never its own ends.
        to_browser, from_browser = (self._above(fd) for fd in (to_browser, from_browser))
        # bash: dash takes no descriptor above 9 in a redirection.
        shell = ["bash", "-c", 'exec "$0" "$@" 3<&%d 4>&%d %d<&- %d>&-' % (to_browser, from_browser, to_browser,
                                                                       from_browser)]
        self.proc = subprocess.Popen(list(launcher) + shell + command, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, pass_fds=(to_browser, from_browser))
        os.close(to_browser)
        os.close(from_browser)
        self._stderr = []
        threading.Thread(target=self._drain, daemon=True).start()
        self._ids = itertools.count(1)
        self._waiting = {}
        self._events = {}
        self._lock = threading.Lock()
        self._write_lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        try:
            self.send("Browser.getVersion", timeout=30)
        except DevToolsError:
            self.close()
            raise DevToolsError("chromium did not start: " + "".join(self._stderr)[-2000:])

    @staticmethod
    def _above(fd):
        high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
        os.close(fd)
        return high

    def _drain(self):
        for line in self.proc.stderr:
            self._stderr.append(line)

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    for q in self._waiting.values():
                        q.put({"error": {"message": "the browser went away"}})
                return
            pending += chunk
            while b"\0" in pending:
                text, pending = pending.split(b"\0", 1)
                message = json.loads(text)
                if "id" in message:
                    with self._lock:
                        q = self._waiting.pop(message["id"], None)
                    if q:
                        q.put(message)
                else:
                    with self._lock:
                        q = self._events.setdefault(message.get("sessionId"), queue.Queue())
                    q.put(message)

    def send(self, method, params=None, session=None, timeout=60):
        number = next(self._ids)
        answer = queue.Queue()
        with self._lock:
            self._waiting[number] = answer
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        with self._write_lock:
            os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        try:
            reply = answer.get(timeout=timeout)
        except queue.Empty:
            raise DevToolsError("%s had no answer in %d s" % (method, timeout))
        if "error" in reply:
            raise DevToolsError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    def events(self, session):
        with self._lock:
            return self._events.setdefault(session, queue.Queue())

    def new_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session)

    def stderr(self):
        return "".join(self._stderr)

    def close(self):
        try:
            os.close(self._to_browser)
        except OSError:
            pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.proc.stderr.close()
        self._reader.join(10)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, True)


def browser_for(test, *args, **kwargs):
    """A Browser for a unittest test, cleaned up after it; the test is skipped only where this
    machine has no chromium (one that fails to start is a failure)."""
    try:
        browser = Browser(*args, **kwargs)
    except DevToolsError as e:
        if not chromium_path():
            test.skipTest(str(e))
        raise
    test.addCleanup(browser.close)
    return browser


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session
        self.console = []
        for domain in ("Page", "Runtime"):
            self.send(domain + ".enable")

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, self.session, timeout)

    def add_init_script(self, source):
        """Runs in every document of the page before the document's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def navigate(self, url, timeout=30):
        events = self.browser.events(self.session)
        while not events.empty():
            events.get_nowait()
        reply = self.send("Page.navigate", {"url": url})
        if reply.get("errorText"):
            raise DevToolsError("%s: %s" % (url, reply["errorText"]))
        deadline = time.monotonic() + timeout
        while True:
            try:
                event = events.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise DevToolsError("%s did not load in %d s" % (url, timeout))
            self._keep(event)
            if event.get("method") == "Page.loadEventFired":
                return

    def _keep(self, event):
        if event.get("method") == "Runtime.consoleAPICalled":
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in event["params"]["args"]))
        elif event.get("method") == "Runtime.exceptionThrown":
            self.console.append("exception: " + json.dumps(event["params"]["exceptionDetails"])[:2000])

    def messages(self):
        """What the page wrote to its console and the exceptions it threw, so far."""
        events = self.browser.events(self.session)
        while not events.empty():
            self._keep(events.get_nowait())
        return list(self.console)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression in the page, awaited where it is a promise."""
        reply = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                               "returnByValue": True, "userGesture": True}, timeout)
        if "exceptionDetails" in reply:
            details = reply["exceptionDetails"]
            raise DevToolsError("%s: %s" % (expression[:200], details.get("exception", {}).get("description",
                                                                                                details.get("text"))))
        return reply["result"].get("value")

    def wait_for(self, expression, timeout=15, what=None):
        """The first true value of an expression, polled."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("%s never held in %d s; the page said %s"
                                     % (what or expression, timeout, self.messages()[-10:]))
            time.sleep(0.05)

    def click(self, selector):
        """A real click in the middle of the element: the user's gesture a browser asks for."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
