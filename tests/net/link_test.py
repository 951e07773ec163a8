"""The aim link end to end against clients that no one here wrote and peers that misbehave: the
headless program from a copy of the build, with the log backend, over real sockets; peers from
another network come from network namespaces that the test makes.

usage: link_test.py BIN_DIR [unittest arguments]
"""
import asyncio
import functools
import http.server
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))

import headless_test  # noqa: E402
from program_test import CENTRE_MOVE, free_port, port_open, wait_for  # noqa: E402

import websocket  # noqa: E402  (websocket-client, the headset-side library many Python clients use)
import websockets  # noqa: E402

PEERS = os.path.join(HERE, "peers")
KEY_A_DOWN = "SendInput key vk=0 scan=30 flags=0x0008 time=0"
KEY_A_UP = "SendInput key vk=0 scan=30 flags=0x000a time=0"
CONFIG_REPLY = '{"mt" : 1, '


def masked_frame(text):
    data = text.encode()
    mask = b"\x81\x86\x37\x3d"
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


class LinkProgram(headless_test.HeadlessProgram):
    def start_log(self, settings="", prefix=()):
        self.start("InputBackend=log\n" + settings, prefix=prefix)
        self.read_until("VexlaronHeadless: listening on port", start=True)


class LinkTest(LinkProgram):
    # ---- clients that no one here wrote ----

    def test_python_websockets_keep_alive(self):
        """Python's websockets pings (every 20 s by default) and drops a server that does not answer
        in time: with its interval at half a second, a dozen pings in 6 s are answered."""
        self.start_log()

        async def session():
            async with websockets.connect("ws://127.0.0.1:%d/" % self.port, close_timeout=1, ping_interval=0.5,
                                          ping_timeout=2) as ws:
                end = time.monotonic() + 6
                while time.monotonic() < end:
                    await ws.send("*1M50005000;")
                    await asyncio.sleep(1)
                await ws.send("*1C;")
                return await asyncio.wait_for(ws.recv(), 5)

        self.assertTrue(asyncio.run(session()).startswith(CONFIG_REPLY))

    def test_nodes_own_websocket_client(self):
        """undici, Node's built-in WebSocket, writes its handshake in lower case."""
        self.start_log()
        out = subprocess.run(["node", os.path.join(PEERS, "undici_client.mjs"), "ws://127.0.0.1:%d/" % self.port,
                              "*1C;"], capture_output=True, text=True, timeout=20)
        lines = out.stdout.splitlines()
        self.assertEqual(lines[0], "open", out.stdout + out.stderr)
        self.assertTrue(lines[1].startswith("msg " + CONFIG_REPLY), lines)

    def test_web_page_on_another_origin_drives_nothing(self):
        """A page on any site can post to the server without CORS and can open WebSockets to it:
        neither may move the pointer or press keys."""
        chromium = shutil.which("chromium")
        if not chromium:
            self.skipTest("Debian's chromium is not installed")
        self.start_log()
        frames = masked_frame("*1M50005000;") + masked_frame("*1D04;")
        # The page reports to its own site what it saw; the test waits for both reports in real
        # time, so a slow machine cannot cut the page short.
        page = """<!doctype html><title>page</title><script>
const report = (t) => fetch('/report?' + encodeURIComponent(t));
const body = new Uint8Array([%s]);
fetch('http://127.0.0.1:%d/', {mode: 'no-cors', method: 'POST', body}).then(
    () => report('fetch done'), (e) => report('fetch failed'));
const ws = new WebSocket('ws://127.0.0.1:%d/');
ws.onopen = () => { report('ws open'); ws.send('*1D04;'); };
ws.onclose = (e) => report('ws closed ' + e.code);
</script>""" % (",".join(str(b) for b in frames), self.port, self.port)
        site = tempfile.mkdtemp(prefix="vx-page-")
        self.addCleanup(shutil.rmtree, site, True)
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write(page)
        reports = []

        class Site(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/report?"):
                    reports.append(urllib.parse.unquote(self.path.split("?", 1)[1]))
                    self.send_response(204)
                    self.end_headers()
                else:
                    super().do_GET()

            def log_message(self, *args):
                pass

        httpd = http.server.ThreadingHTTPServer(("127.0.0.2", 0), functools.partial(Site, directory=site))
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
        self.addCleanup(httpd.shutdown)
        profile = tempfile.mkdtemp(prefix="vx-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        args = [chromium, "--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "http://127.0.0.2:%d/" % httpd.server_address[1]]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        browser = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: "fetch done" in reports and any(r.startswith("ws ") for r in reports), 30)
        finally:
            browser.kill()
            browser.wait(10)
        self.assertIn("fetch done", reports)
        self.assertEqual([r for r in reports if r.startswith("ws ")], ["ws closed 1006"],
                         "the page's WebSocket from a foreign origin is refused")
        # Everything the page sent was handled (or not) before this reply comes.
        self.assertTrue(self.send().startswith(CONFIG_REPLY))
        self.stop()
        out = self.rest_of_output()
        self.assertFalse([l for l in out if l.startswith("SendInput")], out)

    def chromium(self, *args):
        chromium = shutil.which("chromium")
        if not chromium:
            self.skipTest("Debian's chromium is not installed")
        profile = tempfile.mkdtemp(prefix="vx-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        command = [chromium, "--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, *args]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return subprocess.run(command, capture_output=True, text=True, timeout=60)

    def test_the_headsets_browser_sees_the_status_page(self):
        """A plain visit to the server's address shows the program, this machine, the addresses to
        type in and who is connected on which gun; the page loads nothing but its own script."""
        self.start_log("Players=headsets\nGuns=2\n")
        # Three headsets and two guns: the third waits for one.
        for _ in range(3):
            player = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
            self.addCleanup(player.close)
            player.send("*1C;")
            player.recv()
        url = "http://127.0.0.1:%d/" % self.port
        # A headless Chromium started beside another one on a loaded machine now and then ends
        # before it printed anything: it is asked again, and what it said is shown if it never does.
        for _ in range(3):
            done = self.chromium("--dump-dom", url)
            if "</html>" in done.stdout:
                break
            time.sleep(1)
        dom = done.stdout
        self.assertIn("<h1>VexlaronServer ", dom, done.stderr[-2000:])
        self.assertIn("This headset reaches %s." % socket.gethostname(), dom)
        self.assertRegex(dom, r"<code>ws://[^<]+:%d/</code>" % self.port)
        self.assertRegex(dom, r"<p>Playing:</p><ul><li>Gun 1: the headset at 127\.0\.0\.1:\d+</li>"
                              r"<li>Gun 2: the headset at 127\.0\.0\.1:\d+</li></ul>"
                              r"<p>Waiting for a gun \(all 2 are taken; the first one freed goes to the headset "
                              r"waiting longest\):</p><ul><li>the headset at 127\.0\.0\.1:\d+</li></ul>")
        self.assertNotRegex(dom, r"<(img|link|iframe)")
        self.assertEqual(re.findall(r"<script[^>]*>", dom), ['<script type="module" src="/js/main.js">'])
        shot = os.path.join(self.work, "status page.png")
        for _ in range(3):
            done = self.chromium("--screenshot=" + shot, "--window-size=720,900", "--hide-scrollbars", url)
            if os.path.exists(shot):
                break
            time.sleep(1)
        self.assertTrue(os.path.exists(shot), done.stderr[-2000:])
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", "a screenshot of the page")
        if os.environ.get("VX_KEEP_SCREENSHOTS"):
            shutil.copy(shot, os.environ["VX_KEEP_SCREENSHOTS"])

    def test_websocket_client_whose_origin_is_the_server_itself(self):
        """websocket-client sends Origin: http://<host>:<port> of the server it connects to: by
        address, or by localhost (no other site can be localhost), that is a native client's. Any
        other origin is refused: a page on another port of the same machine, https, and the server
        by a name another site could rebind; a client that names its own host is not called a page."""
        self.start_log()
        url = "ws://127.0.0.1:%d/" % self.port
        for target, host in ((url, None), ("ws://[::1]:%d/" % self.port, None),
                             ("ws://localhost:%d/" % self.port, "localhost:%d" % self.port)):
            with self.subTest(target):
                ws = websocket.create_connection(target, timeout=5, host=host)
                ws.send("*1C;")
                self.assertTrue(ws.recv().startswith(CONFIG_REPLY))
                ws.close()
        for origin, host in (("http://127.0.0.1:%d" % (self.port + 1), None),
                             ("https://127.0.0.1:%d" % self.port, None),
                             ("http://localhost:%d" % (self.port + 1), "localhost:%d" % self.port),
                             ("http://vx-host.example:%d" % self.port, "vx-host.example:%d" % self.port)):
            with self.subTest(origin):
                with self.assertRaises(websocket.WebSocketBadStatusException) as refused:
                    websocket.create_connection(url, timeout=5, origin=origin, host=host)
                self.assertEqual(refused.exception.status_code, 403)
        # One line for the address and the reason, whatever the origins.
        line = self.read_until("Client refused from 127.0.0.1:", start=True)[-1]
        self.assertIn(": a page from a site not in AllowedOrigins (Origin: http://127.0.0.1:%d)" % (self.port + 1), line)
        told = line
        while "vx-host.example" not in told:
            told = self.read_until("Client refused from 127.0.0.1:", start=True)[-1]
        self.assertIn(": a client whose Origin is the name it connected by, which is no address and not in "
                      "AllowedOrigins", told)

    # ---- hostile peers and bad luck ----

    def headset_gets_in(self):
        """The headset, on 127.0.0.2, asks for the configuration."""
        out = subprocess.run([sys.executable, os.path.join(PEERS, "raw_peer.py"), "127.0.0.1", str(self.port),
                              "127.0.0.2", "*1C;"], capture_output=True, text=True, timeout=20).stdout.split("\n")
        return out[0] == "upgraded" and out[1].startswith("msg " + CONFIG_REPLY)

    def test_peers_that_never_finish_their_handshake_keep_the_headset_in(self):
        """Sixteen plain connections from one host, each renewed before the 5 s handshake limit,
        for longer than that limit: they never fill the clients' places."""
        self.start_log()
        stop = threading.Event()

        def renew():
            while not stop.is_set():
                plain = [socket.create_connection(("127.0.0.1", self.port), timeout=5) for _ in range(16)]
                stop.wait(4)
                for p in plain:
                    p.close()

        flood = threading.Thread(target=renew, daemon=True)
        flood.start()
        try:
            for _ in range(3):
                time.sleep(2.5)
                self.assertTrue(self.headset_gets_in())
        finally:
            stop.set()
            flood.join(10)

    def test_idle_clients_from_one_address_take_only_their_share(self):
        """Sixteen upgraded clients that stay idle, from one host: four get in (MaxClientsPerAddress),
        the rest are refused with 503, logged once per address and reason with the count, and the
        headset still gets in."""
        self.start_log()
        idle, refused = [], 0
        for _ in range(16):
            try:
                idle.append(websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=5))
            except websocket.WebSocketBadStatusException as e:
                self.assertEqual(e.status_code, 503)
                refused += 1
        self.assertEqual((len(idle), refused), (4, 12))
        self.assertTrue(self.headset_gets_in())
        for c in idle:
            c.close()
        self.stop()
        out = self.rest_of_output()
        lines = [l for l in out if l.startswith("Client refused from 127.0.0.1:")]
        self.assertEqual(len(lines), 1, out)
        self.assertIn("already 4 clients from that address (MaxClientsPerAddress)", lines[0])


    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def flood_under_limits(self, limits):
        """Starts the program as nobody under the limits (root has no process limit), opens 60
        idle connections from ten addresses (each address has only a share of the connections on
        their way in), and returns them."""
        if os.geteuid() != 0:
            self.skipTest("needs root to run the program as another user with limits of its own")
        os.chmod(self.work, 0o755)
        prefix = ["prlimit"] + limits + ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        self.start_log("MaxClients=200\n", prefix=prefix)
        return [socket.create_connection(("127.0.0.1", self.port), timeout=5, source_address=("127.0.0.%d" % (10 + i % 10), 0))
                for i in range(60)]

    def serves_again_once_they_leave(self, clients):
        if self.proc.poll() is not None:
            self.fail("the server died: %s" % self.proc.stderr.read())
        for c in clients:
            c.close()
        self.assertTrue(wait_for(lambda: self.send().startswith(CONFIG_REPLY), 20))
        self.assertEqual(self.stop(), 0)

    def test_a_thread_that_cannot_be_made_closes_that_client_only(self):
        clients = self.flood_under_limits(["--nproc=24:24"])
        self.assertIn("no thread for it", self.read_until("Client refused from", start=True)[-1])
        self.serves_again_once_they_leave(clients)

    def test_at_the_descriptor_limit_the_server_waits_instead_of_spinning(self):
        if "undefined" in os.environ.get("VX_SANITIZE", ""):
            # Seen on a ten-line program: with every descriptor taken, UBSan's vptr check itself
            # reports a fault on any virtual call. The plain build runs this test.
            self.skipTest("UBSan cannot check virtual calls without a free descriptor")
        clients = self.flood_under_limits(["--nofile=32:32"])
        time.sleep(1)  # at the limit now, with connections waiting in the backlog
        before = self.cpu_seconds()
        time.sleep(2)
        self.assertLess(self.cpu_seconds() - before, 0.2, "the accept loop spins at the descriptor limit")
        self.serves_again_once_they_leave(clients)


class Namespaces:
    """A server namespace and a peer namespace joined by a veth pair. The peer owns
    198.51.100.2/24 on the server's subnet and 203.0.113.2, a "public" address the server reaches
    through it by a route."""

    def __init__(self):
        tag = "%d" % (os.getpid() % 100000)
        self.server, self.peer = "vxs" + tag, "vxp" + tag
        self.veth_server, self.veth_peer = "vxa" + tag, "vxb" + tag
        self.run("ip", "netns", "add", self.server)
        self.run("ip", "netns", "add", self.peer)
        self.run("ip", "link", "add", self.veth_server, "netns", self.server, "type", "veth", "peer", "name",
                 self.veth_peer, "netns", self.peer)
        self.inside(self.server, "ip", "addr", "add", "198.51.100.1/24", "dev", self.veth_server)
        self.inside(self.peer, "ip", "addr", "add", "198.51.100.2/24", "dev", self.veth_peer)
        self.inside(self.peer, "ip", "addr", "add", "203.0.113.2/32", "dev", self.veth_peer)
        for ns, dev in ((self.server, self.veth_server), (self.peer, self.veth_peer)):
            self.inside(ns, "ip", "link", "set", dev, "up")
            self.inside(ns, "ip", "link", "set", "lo", "up")
        self.inside(self.server, "ip", "route", "add", "203.0.113.0/24", "via", "198.51.100.2")

    @staticmethod
    def run(*args):
        subprocess.run(args, check=True, capture_output=True)

    def inside(self, ns, *args):
        self.run("ip", "netns", "exec", ns, *args)

    def peer_client(self, source, *messages):
        return subprocess.Popen(["ip", "netns", "exec", self.peer, sys.executable, os.path.join(PEERS, "raw_peer.py"),
                                 "198.51.100.1", str(self.port), source] + list(messages),
                                stdout=subprocess.PIPE, text=True)

    def close(self):
        subprocess.run(["ip", "netns", "del", self.server], capture_output=True)
        subprocess.run(["ip", "netns", "del", self.peer], capture_output=True)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ip"), "network namespaces need root and iproute2")
class RemotePeerTest(LinkProgram):
    def setUp(self):
        super().setUp()
        self.net = Namespaces()
        self.addCleanup(self.net.close)
        self.net.port = self.port

    def start_in_server_namespace(self, settings):
        self.start_log(settings, prefix=["ip", "netns", "exec", self.net.server])

    def talk(self, source, *messages):
        p = self.net.peer_client(source, *messages)
        out, _ = p.communicate(timeout=20)
        return out.splitlines()

    def test_start_up_says_where_to_point_the_headset(self):
        """One address a line for each interface another device can reach (not loopback), beside
        what AllowFrom lets in."""
        self.start("InputBackend=log\nAllowFrom=203.0.113.0/24\n", prefix=["ip", "netns", "exec", self.net.server])
        said = [l for l in self.read_until("AllowFrom lets in 203.0.113.0/24")
                if l.startswith("A headset on the network can connect to ")]
        self.assertEqual(said, ["A headset on the network can connect to ws://198.51.100.1:%d/ (%s)" %
                                (self.port, self.net.veth_server)])

    def connect_lines(self, lines):
        return [l for l in lines if l.startswith("A headset on the network can connect to ") or
                l.startswith("No network address of this machine can be reached")]

    def test_only_addresses_that_work_are_listed_and_listed_again_when_they_change(self):
        """An interface that is down is left out, and a container's bridge, and every address with
        AllowFrom=local or a wildcard BindAddress of the other family; an address that comes later is
        told."""
        ns = self.net.server
        self.net.inside(ns, "ip", "link", "add", "vxdown", "type", "veth", "peer", "name", "vxdown2")
        self.net.inside(ns, "ip", "addr", "add", "192.0.2.9/24", "dev", "vxdown")
        # A container's bridge, up and working: only this machine's containers are on it.
        self.net.inside(ns, "ip", "link", "add", "docker0", "type", "veth", "peer", "name", "vxdocker")
        self.net.inside(ns, "ip", "addr", "add", "172.17.0.1/16", "dev", "docker0")
        for name in ("docker0", "vxdocker"):
            self.net.inside(ns, "ip", "link", "set", name, "up")
        for settings, wanted in (
                ("AllowFrom=local\n", ["No network address of this machine can be reached from another device; this "
                                       "machine itself connects to ws://127.0.0.1:%d/" % self.port]),
                ("BindAddress=::\n", ["No network address of this machine can be reached from another device; this "
                                      "machine itself connects to ws://[::1]:%d/" % self.port]),
                ("BindAddress=0.0.0.0\n", ["A headset on the network can connect to ws://198.51.100.1:%d/ (%s)" %
                                           (self.port, self.net.veth_server)])):
            with self.subTest(settings):
                self.start("InputBackend=log\n" + settings, prefix=["ip", "netns", "exec", ns])
                self.assertEqual(self.connect_lines(self.read_until("AllowFrom lets in", start=True)), wanted)
                self.assertEqual(self.stop(), 0)
                self.reader.join(10)
                self.proc.stdout.close()
                self.proc.stderr.close()
        self.start("InputBackend=log\n", prefix=["ip", "netns", "exec", ns])
        # Once it listens, it watches the addresses too.
        self.read_until("VexlaronHeadless: listening on port", start=True)
        self.net.inside(ns, "ip", "addr", "add", "198.51.100.77/24", "dev", self.net.veth_server)
        told = self.read_until("AllowFrom lets in", timeout=15, start=True)
        self.assertIn("The network changed:", told)
        self.assertEqual(self.connect_lines(told[told.index("The network changed:"):]),
                         ["A headset on the network can connect to ws://198.51.100.%d:%d/ (%s)" %
                          (n, self.port, self.net.veth_server) for n in (1, 77)])

    def test_the_home_networks_address_comes_first(self):
        """A headset on the Wi-Fi has a private IPv4 address: that network's address of this
        machine is told first, whatever order the interface lists them in, then the other IPv4
        ones, then IPv6."""
        ns, veth = self.net.server, self.net.veth_server
        self.net.inside(ns, "ip", "addr", "add", "2001:db8:5::5/64", "dev", veth, "nodad")
        self.net.inside(ns, "ip", "addr", "add", "192.168.7.5/24", "dev", veth)
        self.start("InputBackend=log\n", prefix=["ip", "netns", "exec", ns])
        self.assertEqual(self.connect_lines(self.read_until("AllowFrom lets in", start=True)),
                         ["A headset on the network can connect to ws://%s:%d/ (%s)" % (host, self.port, veth)
                          for host in ("192.168.7.5", "198.51.100.1", "[2001:db8:5::5]")])

    def test_allow_from_lets_in_the_home_network_and_refuses_the_rest(self):
        self.start_in_server_namespace("AllowFrom=lan\n")
        self.assertEqual(self.talk("198.51.100.2", "*1C;")[0], "upgraded", "same subnet as an interface")
        self.assertEqual(self.talk("203.0.113.2", "*1C;"), ["closed"])
        self.read_until("Client refused from 203.0.113.2:", start=True)

    def test_allow_from_any_and_a_list(self):
        self.start_in_server_namespace("AllowFrom=203.0.113.0/24\n")
        self.assertEqual(self.talk("203.0.113.2", "*1C;")[0], "upgraded")
        self.assertEqual(self.talk("198.51.100.2", "*1C;"), ["closed"])
        self.read_until("Client refused from 198.51.100.2:", start=True)

    def test_a_peer_whose_link_died_is_dropped_and_its_key_released(self):
        """A headset whose Wi-Fi drops mid-press: keep-alive notices within half a minute."""
        self.start_in_server_namespace("Approval=off\n")
        client = self.net.peer_client("198.51.100.2", "*1D04;", "*1C;", "--hold")
        self.addCleanup(client.kill)
        self.assertEqual(client.stdout.readline().strip(), "upgraded")
        self.read_until(KEY_A_DOWN)
        self.net.inside(self.net.peer, "ip", "link", "set", self.net.veth_peer, "down")
        died = time.monotonic()
        self.read_until("Client disconnected from 198.51.100.2:", timeout=60, start=True)
        took = time.monotonic() - died
        self.read_until(KEY_A_UP, timeout=5)
        print("dead peer dropped after %.1f s" % took, file=sys.stderr)
        self.assertLess(took, 30)

    def headset_back_after_its_wifi_dropped(self, players):
        """The headset's link goes dead mid-press (its Wi-Fi drops for 3 s) and it connects again
        from its address before the server could know: the old link is closed at once, its key let
        go, and the new link's press and release act."""
        self.start_in_server_namespace("Players=%s\nApproval=off\n" % players)
        old = self.net.peer_client("198.51.100.2", "*1D04;", "*1C;", "--deaf")
        self.addCleanup(old.kill)
        self.assertEqual(old.stdout.readline().strip(), "upgraded")
        self.read_until(KEY_A_DOWN)
        self.net.inside(self.net.peer, "ip", "link", "set", self.net.veth_peer, "down")
        time.sleep(3)
        self.net.inside(self.net.peer, "ip", "link", "set", self.net.veth_peer, "up")
        new = self.net.peer_client("198.51.100.2", "*1C;", "*1D04;", "*1U04;", "*1C;", "--hold")
        self.addCleanup(new.kill)
        self.assertEqual(new.stdout.readline().strip(), "upgraded")
        seen = self.read_until(KEY_A_UP, timeout=8)
        self.assertTrue(any(l.startswith("Client 198.51.100.2:") and " closed: silent for " in l for l in seen), seen)
        after = self.read_until(KEY_A_DOWN, timeout=8) + self.read_until(KEY_A_UP, timeout=8)
        return seen + after

    def test_a_headset_back_after_its_wifi_dropped_takes_its_gun_at_once(self):
        seen = self.headset_back_after_its_wifi_dropped("headsets")
        self.assertEqual(len([l for l in seen if l.startswith("Player 198.51.100.2:") and l.endswith(" has gun 1")]), 1,
                         seen)

    def test_one_headset_back_after_its_wifi_dropped_lets_go_of_its_old_press(self):
        self.headset_back_after_its_wifi_dropped("hands")

    def test_a_client_whose_program_hangs_is_closed_and_its_press_let_go(self):
        """Its link stays up (SIGSTOP) but it answers no ping: closed within seconds, its key let go
        (it was held for more than 71 s, and the headset took another player's gun when it came back)."""
        self.start_in_server_namespace("Approval=off\n")
        client = self.net.peer_client("198.51.100.2", "*1D04;", "--hold")
        self.addCleanup(client.kill)
        self.assertEqual(client.stdout.readline().strip(), "upgraded")
        self.read_until(KEY_A_DOWN)
        client.send_signal(signal.SIGSTOP)
        self.addCleanup(client.send_signal, signal.SIGCONT)
        stopped = time.monotonic()
        seen = self.read_until(KEY_A_UP, timeout=20)
        took = time.monotonic() - stopped
        self.assertTrue(any(l.startswith("Client 198.51.100.2:") and l.endswith(" closed: it answered no ping for 3 s "
                                                                             "(its program may have stopped)")
                            for l in seen), seen)
        print("a client that hangs let go after %.1f s" % took, file=sys.stderr)
        self.assertLess(took, 6)

    def test_a_quiet_client_that_answers_pings_keeps_its_press(self):
        """A player holding a button still (a charge shot) sends nothing for seconds: pinged, it answers
        by itself and keeps its press."""
        self.start_in_server_namespace("Approval=off\n")
        client = self.net.peer_client("198.51.100.2", "*1D04;", "--hold")
        self.addCleanup(client.kill)
        self.assertEqual(client.stdout.readline().strip(), "upgraded")
        self.read_until(KEY_A_DOWN)
        quiet = self.lines_for(9)
        self.assertNotIn(KEY_A_UP, quiet)
        self.assertFalse([l for l in quiet if "closed" in l or "disconnected" in l], quiet)

    def lines_for(self, seconds):
        """What the program prints over the next seconds."""
        seen, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                continue
            if line is not None:
                seen.append(line)
        return seen

    def blip(self, players, seconds, *new_messages):
        """A headset aiming with button 4 held whose link goes for seconds and that comes back on a
        new link with new_messages; its old link sent nothing since just before the link went (its
        program stopped, as a headset's link is dead). Returns the new link's client and when it
        was upgraded."""
        self.start_in_server_namespace("Players=%s\nGuns=1\nApproval=off\n" % players)
        old = self.net.peer_client("198.51.100.2", "*1D04;", "aim:60")
        self.addCleanup(old.kill)
        self.assertEqual(old.stdout.readline().strip(), "upgraded")
        self.read_until(KEY_A_DOWN)
        old.send_signal(signal.SIGSTOP)
        self.addCleanup(old.send_signal, signal.SIGCONT)
        self.net.inside(self.net.peer, "ip", "link", "set", self.net.veth_peer, "down")
        time.sleep(seconds)
        self.net.inside(self.net.peer, "ip", "link", "set", self.net.veth_peer, "up")
        new = self.net.peer_client("198.51.100.2", *new_messages, "--hold")
        self.addCleanup(new.kill)
        self.assertEqual(new.stdout.readline().strip(), "upgraded")
        return new, time.monotonic()

    def back_within_two_seconds(self, seconds):
        """The rule that a link silent 2 s is dead applies while the new link talks on, not only at its
        handshake: the gun was the new link's only when the old one was dropped 8 to 9 s later."""
        _, back = self.blip("headsets", seconds, "aim:6")
        seen = []
        while not any(l.startswith("Player 198.51.100.2:") and l.endswith(" has gun 1") for l in seen):
            seen += self.read_until("Player 198.51.100.2:", timeout=8, start=True)
        took = time.monotonic() - back
        print("back after %.1f s: the gun came %.2f s later" % (seconds, took), file=sys.stderr)
        self.assertIn(KEY_A_UP, seen)
        self.assertTrue(any(" closed: silent for 2." in l for l in seen), seen)
        self.assertLess(took, 2.5, seen)

    def test_a_headset_back_after_1_s_takes_its_gun_when_two_have_passed(self):
        self.back_within_two_seconds(1.0)

    def test_a_headset_back_after_1_8_s_takes_its_gun_when_two_have_passed(self):
        self.back_within_two_seconds(1.8)

    def test_a_headset_back_within_two_seconds_lets_go_of_its_press_with_its_own_release(self):
        """Players=hands: its own release on the new link lets go of what the old link held, once."""
        self.blip("hands", 1.0, "aim:0.3", "*1U04;", "aim:3")
        seen = self.read_until(KEY_A_UP, timeout=3)
        self.assertTrue(any(" closed: silent for 1." in l for l in seen), seen)
        self.assertNotIn(KEY_A_UP, self.lines_for(3), "released twice")

    def test_a_headset_back_after_two_seconds_is_released_once(self):
        """Released at the takeover, its own release on the new link sends nothing again."""
        self.blip("hands", 3.0, "aim:0.5", "*1U04;", "aim:3")
        self.read_until(KEY_A_UP, timeout=5)
        later = self.lines_for(3)
        self.assertNotIn(KEY_A_UP, later, "released twice")
        self.assertIn("button up, let go already when its headset came back 4", later)


if __name__ == "__main__":
    headless_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()
