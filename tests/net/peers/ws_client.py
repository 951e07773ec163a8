"""A WebSocket client on Python's `websockets` package, driven by the tests.

usage: python3 ws_client.py URL EXPECT [MESSAGE...]
Prints "open" once connected, then "msg <text>" for every message received; sends the messages
in order after opening; exits 0 once EXPECT messages arrived, 2 after 10 s.
"""
import asyncio
import sys

import websockets


async def main(url, expect, messages):
    # The server answers no closing handshake, so the close waits only briefly.
    async with websockets.connect(url, open_timeout=10, close_timeout=0.2) as ws:
        print("open", flush=True)
        for m in messages:
            await ws.send(m)
        for _ in range(expect):
            print("msg " + await ws.recv(), flush=True)


if __name__ == "__main__":
    try:
        asyncio.run(asyncio.wait_for(main(sys.argv[1], int(sys.argv[2]), sys.argv[3:]), 10))
    except asyncio.TimeoutError:
        print("timeout", flush=True)
        sys.exit(2)
