"""A WebSocket client from an address the test chooses, that sends what it is told while it runs.

usage: python3 talking_peer.py HOST PORT SOURCE [PATH]
Connects from SOURCE ("-" for any), asks for PATH ("/" by default) and prints "upgraded" (or
"refused <status line>", or "closed"); then each line it reads on standard input goes out as a
text message, and each text message that comes is printed as "msg <text>"; "closed" once the
server closes the connection.
"""
import os
import socket
import sys
import threading


def frame(text):
    data = text.encode()
    mask = os.urandom(4)
    n = len(data)
    length = bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + n.to_bytes(2, "big")
    return bytes([0x81]) + length + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def listen(s):
    try:
        while True:
            head = read_exactly(s, 2)
            n = head[1] & 0x7F
            if n == 126:
                n = int.from_bytes(read_exactly(s, 2), "big")
            elif n == 127:
                n = int.from_bytes(read_exactly(s, 8), "big")
            payload = read_exactly(s, n)
            if head[0] & 0x0F == 1:
                print("msg " + payload.decode(), flush=True)
            elif head[0] & 0x0F == 8:
                break
    except (EOFError, OSError):
        pass
    print("closed", flush=True)


def main(host, port, source, path="/"):
    s = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
    if source != "-":
        s.bind((source, 0))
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
        print("closed", flush=True)
        return
    if not reply.startswith(b"HTTP/1.1 101 "):
        print("refused " + reply.split(b"\r\n")[0].decode(), flush=True)
        return
    print("upgraded", flush=True)
    threading.Thread(target=listen, args=(s,), daemon=True).start()
    for line in sys.stdin:
        try:
            s.sendall(frame(line.rstrip("\n")))
        except OSError:
            break


if __name__ == "__main__":
    main(*sys.argv[1:])
