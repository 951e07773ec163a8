"""Who holds a key: presses and releases from one and two connections and several controllers,
through the headless program with the log backend, over real sockets with Python's websockets.

usage: held_buttons_test.py BIN_DIR [unittest arguments]
Each step is one text on one connection, or a connection leaving; after each step the test reads
what the program printed up to that step's own log line, and keeps the key B records among it.
"""
import asyncio
import sys
import unittest

import websockets

import headless_test

B_DOWN = "SendInput key vk=0 scan=48 flags=0x0008 time=0"
B_UP = "SendInput key vk=0 scan=48 flags=0x000a time=0"

# The debug log line each kind of text ends with, for the index it names.
LOGGED = {"D": "down screen %d", "U": "button up onscreen %d", "d": "down off screen %d",
          "u": "button up off screen %d"}


class HeldButtonsTest(headless_test.HeadlessProgram):
    def run_steps(self, steps, connections=1):
        """steps: (connection, text) pairs; text None closes that connection. Returns, per step,
        the key B records it produced."""
        self.start("InputBackend=log\n[KEYS]\nKeys3_1=66\nKeys4_1=66\nKeys14_1=66\n")
        self.read_until("VexlaronHeadless: listening on port", start=True)
        produced = []

        async def connect():
            c = await websockets.connect("ws://127.0.0.1:%d/" % self.port, close_timeout=1)
            return c, self.read_until("Client connected from", start=True)

        async def session():
            conns = [(await connect())[0] for _ in range(connections)]
            probes = []
            for which, text in steps:
                if text is None:
                    # What a leaving client held goes up under the same lock as its disconnect
                    # line: a new client's connect line comes after all of it.
                    await conns[which].close()
                    seen = self.read_until("Client disconnected from", start=True)
                    probe, after = await connect()
                    probes.append(probe)
                    seen += after
                else:
                    await conns[which].send(text)
                    field = int(text[3:5]) + (10 if text[2] in "du" else 0)
                    seen = self.read_until(LOGGED[text[2]] % field)
                produced.append([line for line in seen if line in (B_DOWN, B_UP)])
            for c in conns + probes:
                await c.close()

        asyncio.run(session())
        self.stop()
        return produced

    def test_a_press_is_undone_only_by_its_own_controllers_release(self):
        cases = [
            # Controller 2 drives gun 1 without owning it: its press is its own, and so is its
            # release; the key goes up when the client leaves.
            ("another controller presses the same index", [(0, "*1D03;"), (0, "*2D03;"), (0, None)],
             [[B_DOWN], [], [B_UP]]),
            ("a controller that never pressed releases it", [(0, "*1D03;"), (0, "*0U03;"), (0, None)],
             [[B_DOWN], [], [B_UP]]),
            ("another controller's release between press and release", [(0, "*1D03;"), (0, "*2U03;"),
                                                                         (0, "*1U03;")],
             [[B_DOWN], [], [B_UP]]),
            # Two indices of one controller that give the same key: up when both are up.
            ("two indices, one key", [(0, "*1D03;"), (0, "*1D04;"), (0, "*1U03;"), (0, "*1U04;")],
             [[B_DOWN], [], [], [B_UP]]),
        ]
        for name, steps, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_steps(steps), expected)
                self.tearDown()
                self.setUp()

    def test_a_key_goes_up_when_its_last_holder_lets_go(self):
        cases = [
            ("the first to press leaves first", [(0, "*1D03;"), (1, "*1D03;"), (0, None), (1, "*1U03;")],
             [[B_DOWN], [], [], [B_UP]]),
            ("the second to press leaves first", [(0, "*1D03;"), (1, "*1D03;"), (1, None), (0, "*1U03;")],
             [[B_DOWN], [], [], [B_UP]]),
            ("a release from a connection that holds nothing", [(0, "*1D03;"), (1, "*1U03;"), (0, None)],
             [[B_DOWN], [], [B_UP]]),
            ("both leave holding it", [(0, "*1D03;"), (1, "*1d04;"), (0, None), (1, None)],
             [[B_DOWN], [], [], [B_UP]]),
        ]
        for name, steps, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_steps(steps, connections=2), expected)
                self.tearDown()
                self.setUp()


if __name__ == "__main__":
    headless_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()
