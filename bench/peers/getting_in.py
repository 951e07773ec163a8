"""A headset that connects again and again from SOURCE, and says how long each time took.

usage: python3 getting_in.py HOST PORT SOURCE TRIES
Prints one line a try: the milliseconds from connect() to the 101, and to the answer to its first
message (a configuration request).
"""
import os
import socket
import sys
import time

HANDSHAKE = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


def frame(text):
    data = text.encode()
    mask = os.urandom(4)
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def until(s, marker):
    got = b""
    while marker not in got:
        more = s.recv(65536)
        if not more:
            raise EOFError("closed after %r" % got[:80])
        got += more
    return got


def main(host, port, source, tries):
    for _ in range(int(tries)):
        t0 = time.perf_counter()
        s = socket.socket()
        s.bind((source, 0))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.settimeout(10)
        s.connect((host, int(port)))
        s.sendall(HANDSHAKE)
        if not until(s, b"\r\n\r\n").startswith(b"HTTP/1.1 101 "):
            raise RuntimeError("refused")
        t1 = time.perf_counter()
        s.sendall(frame("*1C;"))
        until(s, b"}")
        t2 = time.perf_counter()
        s.close()
        print("%.3f %.3f" % ((t1 - t0) * 1e3, (t2 - t0) * 1e3), flush=True)
        time.sleep(0.02)


if __name__ == "__main__":
    main(*sys.argv[1:])
