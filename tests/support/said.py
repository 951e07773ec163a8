"""What a process prints, line by line as it prints it, read on a thread of its own; each line
with the moment it came (time.perf_counter)."""
import queue
import threading
import time


class Said:
    def __init__(self, stream):
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.lines.put((time.perf_counter(), line.rstrip("\n")))
        self.lines.put((time.perf_counter(), None))

    def until(self, wanted, timeout=10.0, what="the process"):
        """The lines up to the first for which wanted(line) holds (a text: the line begins with
        it), and when that one came. Fails on the process's end or the time running out."""
        check = wanted if callable(wanted) else (lambda line: line.startswith(wanted))
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                at, line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("%s never said %r; it said %r" % (what, wanted, seen[-20:]))
            if line is None:
                raise AssertionError("%s ended without saying %r; it said %r" % (what, wanted, seen[-20:]))
            seen.append(line)
            if check(line):
                return seen, at

    def ready(self):
        """What it said until now, without waiting."""
        lines = []
        while not self.lines.empty():
            line = self.lines.get()[1]
            if line is not None:
                lines.append(line)
        return lines
