"""A WebSocket client from an address the test chooses, that sends what it is told while it runs.

usage: python3 talking_peer.py HOST PORT SOURCE [PATH]
Connects from SOURCE ("-" for any), asks for PATH ("/" by default) and prints "upgraded" (or
"refused <status line>", or "closed"); then each line it reads on standard input goes out as a
text message, and each text message that comes is printed as "msg <text>"; "closed" once the
server closes the connection.
"""
import os
import sys
import threading

from raw_peer import read_exactly, upgraded


def frame(text):
    data = text.encode()
    mask = os.urandom(4)
    n = len(data)
    length = bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + n.to_bytes(2, "big")
    return bytes([0x81]) + length + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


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
    s, status = upgraded(host, port, source, path)
    print(status, flush=True)
    if status != "upgraded":
        return
    s.settimeout(None)
    threading.Thread(target=listen, args=(s,), daemon=True).start()
    for line in sys.stdin:
        try:
            s.sendall(frame(line.rstrip("\n")))
        except OSError:
            break


if __name__ == "__main__":
    main(*sys.argv[1:])
