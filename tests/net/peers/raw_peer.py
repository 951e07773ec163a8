"""A bare WebSocket client on a plain socket, for peers whose source address a test chooses.

usage: python3 raw_peer.py HOST PORT SOURCE [MESSAGE...] [--hold | --deaf]
Connects from SOURCE (an address of this host, or "-" for any), sends the handshake and the
messages (a MESSAGE "aim:S" aims 20 times a second for S seconds, as a headset does), and prints "upgraded" or "closed" for the handshake, then "msg <text>" for each text
frame until MESSAGE's replies stop or the server closes ("closed"). With --hold it then prints
"holding" and stays connected, answering pings, until it is killed; with --deaf the same,
reading nothing.
"""
import os
import socket
import sys
import time


def frame(text, first=0x81):
    """A masked frame: a text one, or another (first: its FIN bit and opcode) of bytes."""
    data = text.encode() if isinstance(text, str) else text
    mask = os.urandom(4)
    return bytes([first, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def upgraded(host, port, source, path="/"):
    """A socket from source ("-" for any) upgraded at host's path, and what came of it: "upgraded",
    "refused <status line>" or "closed"."""
    s = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
    if source != "-":
        s.bind((source, 0))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.settimeout(10)
    s.connect((host, int(port)))
    s.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" % path.encode())
    reply = b""
    try:
        while b"\r\n\r\n" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                raise EOFError
            reply += chunk
    except (EOFError, ConnectionResetError):
        return s, "closed"
    return s, "upgraded" if reply.startswith(b"HTTP/1.1 101 ") else "refused " + reply.split(b"\r\n")[0].decode()


def main(host, port, source, rest):
    hold = "--hold" in rest or "--deaf" in rest
    deaf = "--deaf" in rest
    messages = [m for m in rest if m not in ("--hold", "--deaf")]
    s, status = upgraded(host, port, source)
    print(status, flush=True)
    if status != "upgraded":
        return
    for m in messages:
        if m.startswith("aim:"):  # a headset's aim, 20 times a second for that many seconds
            end = time.monotonic() + float(m[4:])
            while time.monotonic() < end:
                s.sendall(frame("*1M50005000;"))
                time.sleep(0.05)
        else:
            s.sendall(frame(m))
    if "*1C;" in messages:
        try:
            head = read_exactly(s, 2)
            n = head[1] & 0x7F
            if n == 126:
                n = int.from_bytes(read_exactly(s, 2), "big")
            print("msg " + read_exactly(s, n).decode(), flush=True)
        except (EOFError, ConnectionResetError, socket.timeout):
            print("closed", flush=True)
    if hold:
        print("holding", flush=True)
        # As every WebSocket library does, it answers the server's pings by itself; deaf, it reads
        # nothing, as a link its headset gave up on.
        s.settimeout(None)
        try:
            while deaf:
                time.sleep(60)
            while True:
                head = read_exactly(s, 2)
                n = head[1] & 0x7F
                if n >= 126:
                    n = int.from_bytes(read_exactly(s, 2 if n == 126 else 8), "big")
                payload = read_exactly(s, n)
                if head[0] & 0x0F == 0x9:
                    s.sendall(frame(payload, 0x8A))
        except (EOFError, OSError):
            print("closed", flush=True)
            while True:
                time.sleep(60)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
