"""Many peers from many addresses, as a hostile crowd on the player's network would be: from each
address it keeps PER connections open, and opens each again a tenth of a second after the server
closed it.

usage: python3 crowd_peer.py HOST PORT KIND PER ADDRESS [ADDRESS...]
KIND: "halfopen" (connections that never send their handshake) or "waiting" (upgraded clients
that ping every 5 s and press a button they may not). Prints "ready" once every connection was
opened once, then "opened <n>" every second with how many it opened since the start. Runs until
it is killed.
"""
import os
import selectors
import socket
import sys
import time

HANDSHAKE = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
AGAIN_S = 0.1


def frame(opcode, text):
    data = text.encode()
    mask = os.urandom(4)
    return bytes([0x80 | opcode, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


class Crowd:
    def __init__(self, host, port, kind):
        self.host, self.port, self.kind = host, port, kind
        self.selector = selectors.DefaultSelector()
        self.opened = 0
        self.later = []  # (when, address)

    def open(self, address):
        s = socket.socket()
        s.bind((address, 0))
        s.setblocking(False)
        try:
            s.connect((self.host, self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            self.later.append((time.monotonic() + AGAIN_S, address))
            return
        events = selectors.EVENT_READ | (selectors.EVENT_WRITE if self.kind == "waiting" else 0)
        self.selector.register(s, events, {"address": address, "pinged": time.monotonic(), "sent": False})
        self.opened += 1

    def run(self):
        told = time.monotonic()
        while True:
            for key, events in self.selector.select(0.2):
                s, data = key.fileobj, key.data
                if events & selectors.EVENT_WRITE and not data["sent"]:
                    try:
                        s.sendall(HANDSHAKE + frame(1, "*1D03;"))
                    except OSError:
                        pass
                    data["sent"] = True
                    self.selector.modify(s, selectors.EVENT_READ, data)
                    continue
                if events & selectors.EVENT_READ:
                    try:
                        got = s.recv(65536)
                    except OSError:
                        got = b""
                    if got:
                        continue
                    self.selector.unregister(s)
                    s.close()
                    self.later.append((time.monotonic() + AGAIN_S, data["address"]))
            now = time.monotonic()
            due = [a for when, a in self.later if when <= now]
            self.later = [(when, a) for when, a in self.later if when > now]
            for a in due:
                self.open(a)
            for key in list(self.selector.get_map().values()):
                if key.data["sent"] and now - key.data["pinged"] > 5:
                    try:
                        key.fileobj.sendall(frame(9, ""))
                    except OSError:
                        pass
                    key.data["pinged"] = now
            if now - told >= 1:
                print("opened %d" % self.opened, flush=True)
                told = now


def main(host, port, kind, per, addresses):
    crowd = Crowd(host, int(port), kind)
    for a in addresses:
        for _ in range(int(per)):
            crowd.open(a)
    print("ready", flush=True)
    crowd.run()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
