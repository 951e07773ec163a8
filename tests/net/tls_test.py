"""TLS on the program's own port, against Python's ssl and websockets as the clients: the first
byte tells TLS from plain HTTP, the certificate the program makes names this machine and is used
again at the next start, a handshake may come byte by byte, and a broken one ends only its own
connection. TlsTest runs against the Windows program under Wine too (tests/app/wine_test.py).

usage: tls_test.py BIN_DIR [unittest arguments]
"""
import asyncio
import datetime
import os
import re
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))

import headless_test  # noqa: E402
from program_test import wait_for  # noqa: E402

import websocket  # noqa: E402
import websockets  # noqa: E402

CONFIG_REPLY = '{"mt" : 1, '
UPGRADE = ("GET /headset HTTP/1.1\r\nHost: localhost:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


def masked_frame(text):
    data = text.encode()
    mask = b"\x81\x86\x37\x3d"
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def certificate_text(path):
    return subprocess.run(["openssl", "x509", "-in", path, "-noout", "-text", "-fingerprint", "-sha256"],
                          capture_output=True, text=True, check=True).stdout


def trusting(certificate, check_hostname=True):
    """A client that trusts exactly this certificate, as a headset's browser does once the player
    accepted it."""
    context = ssl.create_default_context(cafile=certificate)
    context.check_hostname = check_hostname
    return context


class TrickledClient:
    """A TLS client over a socket of its own, through memory buffers: every byte of its handshake
    can be sent on its own."""

    def __init__(self, port, context, server_hostname="localhost"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_hostname=server_hostname)

    def close(self):
        self.sock.close()

    def flush(self, trickle=False, gap=0.002):
        data = self.outgoing.read()
        if trickle:
            for i in range(len(data)):
                self.sock.send(data[i:i + 1])
                time.sleep(gap)
        else:
            self.sock.sendall(data)
        return data

    def handshake(self, trickle=False):
        while True:
            try:
                self.tls.do_handshake()
                self.flush(trickle)
                return
            except ssl.SSLWantReadError:
                self.flush(trickle)
                data = self.sock.recv(65536)
                if not data:
                    raise ConnectionError("the server closed the connection during the handshake")
                self.incoming.write(data)

    def write(self, data):
        self.tls.write(data)
        self.flush()

    def read_until(self, marker, timeout=10):
        got = b""
        deadline = time.monotonic() + timeout
        while marker not in got:
            try:
                got += self.tls.read(65536)
                continue
            except ssl.SSLWantReadError:
                pass
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed after %r" % got)
            self.incoming.write(data)
        return got


class TlsTest(headless_test.HeadlessProgram):
    """What holds on every system, against VexlaronHeadless here; WineTlsTest (wine_test.py) runs
    the same against the Windows program by starting it its own way: start_server(settings) gives
    what the program said up to its listening, output_until(prefix) what it says next,
    certificate_file() where it keeps its certificate."""

    def start_server(self, settings=""):
        self.start("InputBackend=log\n" + settings)
        return self.output_until("VexlaronHeadless: listening on port")

    def restart_server(self):
        self.assertEqual(self.stop(), 0)
        self.reader.join(10)

    def output_until(self, prefix):
        return self.read_until(prefix, start=True)

    def certificate_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "certificate.pem")

    def machine_name(self):
        return socket.gethostname()

    def made_fingerprint(self, settings=""):
        """Starts the program; the fingerprint its log gives."""
        said = [l for l in self.start_server(settings) if "certificate has the SHA-256 fingerprint" in l]
        self.assertEqual(len(said), 1, "the certificate's fingerprint is told once")
        return re.search(r"fingerprint ([0-9A-F:]{95})", said[0]).group(1)

    def wss_config_reply(self, context, host="localhost", path="/headset"):
        async def talk():
            async with websockets.connect("wss://%s:%d%s" % (host, self.port, path), ssl=context,
                                          close_timeout=1) as ws:
                await ws.send("*1C;")
                return await asyncio.wait_for(ws.recv(), 10)
        return asyncio.run(talk())

    def test_tls_and_plain_http_share_the_port_told_apart_by_the_first_byte(self):
        self.made_fingerprint()
        context = trusting(self.certificate_file())
        self.assertTrue(self.wss_config_reply(context).startswith(CONFIG_REPLY))
        plain = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
        plain.send("*1C;")
        self.assertTrue(plain.recv().startswith(CONFIG_REPLY))
        plain.close()
        # The page, over both.
        with context.wrap_socket(socket.create_connection(("127.0.0.1", self.port), timeout=10),
                                 server_hostname="localhost") as tls:
            self.assertEqual(tls.version(), "TLSv1.3")
            tls.sendall(b"GET / HTTP/1.1\r\nHost: localhost:%d\r\n\r\n" % self.port)
            page = b""
            while b"</html>" not in page:
                more = tls.recv(65536)
                if not more:
                    break
                page += more
        self.assertIn(b'<script type="module" src="/js/main.js"></script>', page)
        self.assertIn(b"script-src 'self'", page)
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"GET /js/geometry.js HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port)
            reply = b""
            while True:
                more = s.recv(65536)
                if not more:
                    break
                reply += more
        self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK\r\n"), reply[:200])
        self.assertIn(b"Content-Type: text/javascript; charset=utf-8\r\n", reply)
        self.assertIn(b"export function crossing(", reply)

    def test_a_handshake_trickled_byte_by_byte_comes_in(self):
        self.made_fingerprint()
        client = TrickledClient(self.port, trusting(self.certificate_file()))
        self.addCleanup(client.close)
        client.handshake(trickle=True)
        request = (UPGRADE % self.port).encode()
        for i in range(len(request)):
            client.write(request[i:i + 1])
        self.assertTrue(client.read_until(b"\r\n\r\n").startswith(b"HTTP/1.1 101 "))
        client.write(masked_frame("*1C;"))
        self.assertIn(CONFIG_REPLY.encode(), client.read_until(b"}"))

    def test_garbage_after_a_client_hello_ends_that_connection_only(self):
        self.made_fingerprint()
        context = trusting(self.certificate_file())
        bad = TrickledClient(self.port, context)
        self.addCleanup(bad.close)
        try:
            bad.tls.do_handshake()
        except ssl.SSLWantReadError:
            pass
        hello = bad.outgoing.read()
        self.assertEqual(hello[0], 0x16, "a ClientHello is a handshake record")
        bad.sock.sendall(hello + os.urandom(600))
        bad.sock.settimeout(10)
        ended = False
        try:
            while bad.sock.recv(65536):
                pass
            ended = True
        except ConnectionResetError:
            ended = True
        self.assertTrue(ended, "the server closes the connection")
        self.output_until("Client refused from 127.0.0.1:")
        # The server goes on for everyone else, over TLS and without.
        self.assertTrue(self.wss_config_reply(context).startswith(CONFIG_REPLY))
        plain = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
        plain.send("*1C;")
        self.assertTrue(plain.recv().startswith(CONFIG_REPLY))
        plain.close()

    def test_the_certificate_names_this_machine_and_is_used_again_at_the_next_start(self):
        first = self.made_fingerprint()
        text = certificate_text(self.certificate_file())
        self.assertIn("Public Key Algorithm: id-ecPublicKey", text)
        self.assertIn("NIST CURVE: P-256", text)
        self.assertIn("ecdsa-with-SHA256", text)
        names = re.search(r"Subject Alternative Name: *\n *(.*)", text).group(1)
        machine = self.machine_name()
        for name in ("DNS:%s" % machine, "DNS:%s.local" % machine, "DNS:localhost", "IP Address:127.0.0.1",
                     "IP Address:0:0:0:0:0:0:0:1"):
            self.assertIn(name, names.split(", "), names)
        until = re.search(r"Not After : (.*GMT)", text).group(1)
        years = (datetime.datetime.strptime(until, "%b %d %H:%M:%S %Y GMT") - datetime.datetime.utcnow()).days / 365.25
        self.assertAlmostEqual(years, 10, delta=0.1)
        self.assertIn("SHA256 Fingerprint=" + first, text.replace("sha256 Fingerprint=", "SHA256 Fingerprint="))
        # The browser checks the names: by this machine's own name, and by loopback's address.
        self.assertTrue(self.wss_config_reply(trusting(self.certificate_file()), host="127.0.0.1").startswith(
            CONFIG_REPLY))
        self.restart_server()
        again = self.made_fingerprint()
        self.assertEqual(again, first, "a later start uses the same certificate")


class TlsFilesTest(TlsTest):
    """What the program's files and settings do, here."""

    def tls_refused(self, context=None):
        context = context or ssl._create_unverified_context()
        with self.assertRaises((ssl.SSLError, ConnectionError, OSError)):
            with context.wrap_socket(socket.create_connection(("127.0.0.1", self.port), timeout=10),
                                     server_hostname="localhost") as tls:
                tls.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n")
                if not tls.recv(100):
                    raise ConnectionError("closed")

    def test_the_key_is_readable_by_the_user_alone(self):
        self.made_fingerprint()
        folder = os.path.dirname(self.certificate_file())
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "certificate-key.pem")).st_mode), 0o600)
        with open(os.path.join(folder, "certificate-key.pem")) as f:
            self.assertIn("-----BEGIN PRIVATE KEY-----", f.read())

    def test_a_certificate_of_the_players_own_from_a_local_ca(self):
        ca_key, ca, key, request, leaf = (os.path.join(self.work, n) for n in
                                          ("ca.key", "ca.pem", "my key.pem", "leaf.csr", "my certificate.pem"))
        names = os.path.join(self.work, "names.cnf")
        with open(names, "w") as f:
            f.write("subjectAltName=DNS:game-pc.home.arpa,IP:127.0.0.1\n")
        run = lambda *a: subprocess.run(a, capture_output=True, check=True)  # noqa: E731
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", ca_key, "-out", ca, "-days", "30", "-subj", "/CN=Home CA")
        run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key,
            "-out", request, "-subj", "/CN=game-pc.home.arpa")
        run("openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", leaf,
            "-days", "30", "-extfile", names)
        # Relative to the settings file's folder, with its chain after it.
        with open(leaf, "a") as f, open(ca) as c:
            f.write(c.read())
        told = [l for l in self.start_server("TlsCertificate=my certificate.pem\nTlsKey=%s\n" % key)
                if l.startswith("TLS certificate: ")][0]
        self.assertIn(os.path.join(self.work, "my certificate.pem"), told)
        # The player's CA is all a browser needs to trust it.
        self.assertTrue(self.wss_config_reply(trusting(ca, check_hostname=False)).startswith(CONFIG_REPLY))
        self.assertFalse(os.path.exists(self.certificate_file()), "the program made none of its own")

    def test_a_certificate_that_cannot_be_used_is_told_and_the_program_runs_without_tls(self):
        other = os.path.join(self.work, "other")
        os.makedirs(other)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", os.path.join(other, "a.key"), "-out", os.path.join(other, "a.pem"), "-subj",
                        "/CN=a"], capture_output=True, check=True)
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                        os.path.join(other, "b.key")], capture_output=True, check=True)
        for settings, why in (("TlsCertificate=other/a.pem\nTlsKey=other/b.key\n", "the key is not the certificate's"),
                              ("TlsCertificate=other/missing.pem\nTlsKey=other/a.key\n", "cannot be read"),
                              ("TlsCertificate=other/a.pem\n", "TlsCertificate and TlsKey go together")):
            with self.subTest(why):
                lines = self.start_server(settings)
                warning = [l for l in lines if "the server runs without TLS" in l]
                self.assertEqual(len(warning), 1, lines)
                self.assertIn(why, warning[0])
                self.assertFalse(any("https://" in l for l in lines), lines)
                self.tls_refused()
                plain = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
                plain.send("*1C;")
                self.assertTrue(plain.recv().startswith(CONFIG_REPLY))
                plain.close()
                self.restart_server()

    def test_a_damaged_certificate_is_set_aside_and_a_new_one_made(self):
        first = self.made_fingerprint()
        self.restart_server()
        with open(self.certificate_file(), "w") as f:
            f.write("-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n")
        again = self.made_fingerprint()
        self.assertNotEqual(again, first)
        folder = os.path.dirname(self.certificate_file())
        self.assertTrue(os.path.exists(os.path.join(folder, "certificate.pem.damaged")))
        self.assertTrue(os.path.exists(os.path.join(folder, "certificate-key.pem.damaged")))
        self.assertTrue(self.wss_config_reply(trusting(self.certificate_file())).startswith(CONFIG_REPLY))

    def test_a_folder_that_cannot_keep_it_is_told_and_tls_still_runs(self):
        blocked = os.path.join(self.work, "config")
        with open(blocked, "w") as f:
            f.write("a file where the folder would be")
        lines = self.start_server()
        self.assertTrue(any("the TLS certificate cannot be kept in" in l for l in lines), lines)
        self.assertTrue(any("https://" in l for l in lines), lines)
        with ssl._create_unverified_context().wrap_socket(socket.create_connection(("127.0.0.1", self.port)),
                                                          server_hostname="localhost") as tls:
            self.assertEqual(tls.version(), "TLSv1.3")

    def test_tls_off_speaks_plain_http_only_and_says_why_a_tls_client_is_refused(self):
        lines = self.start_server("Tls=off\n")
        self.assertIn("TLS is off (Tls=off): no headset page, ws:// only", lines)
        self.assertFalse(any("https://" in l for l in lines), lines)
        self.tls_refused()
        self.output_until("Client refused from 127.0.0.1:")
        self.assertFalse(os.path.exists(self.certificate_file()))

    def test_a_tls_handshake_that_never_ends_is_closed_after_5_s(self):
        self.made_fingerprint()
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.addCleanup(s.close)
        started = time.monotonic()
        s.sendall(b"\x16\x03\x01\x02\x00\x01")  # a ClientHello's first bytes, and no more
        self.assertEqual(s.recv(100), b"")
        self.assertGreater(time.monotonic() - started, 4)
        self.assertTrue(any("no handshake within 5 s" in l for l in self.output_until("Client refused from")))


def main():
    headless_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()


if __name__ == "__main__":
    main()
