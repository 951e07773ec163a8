"""A headset that connects again and again from SOURCE, and says how long each time took.

usage: python3 getting_in.py HOST PORT SOURCE TRIES
Prints one line a try: the milliseconds from connect() to the 101, and to the answer to its first
message (a configuration request).
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "net", "peers"))
from raw_peer import frame, upgraded  # noqa: E402


def main(host, port, source, tries):
    for _ in range(int(tries)):
        t0 = time.perf_counter()
        s, status = upgraded(host, port, source)
        if status != "upgraded":
            raise RuntimeError(status)
        t1 = time.perf_counter()
        s.sendall(frame("*1C;"))
        got = b""
        while b"}" not in got:
            more = s.recv(65536)
            if not more:
                raise EOFError("closed before the answer")
            got += more
        t2 = time.perf_counter()
        s.close()
        print("%.3f %.3f" % ((t1 - t0) * 1e3, (t2 - t0) * 1e3), flush=True)
        time.sleep(0.02)


if __name__ == "__main__":
    main(*sys.argv[1:])
