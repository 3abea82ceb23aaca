"""An Octave process that runs calls on request (octave/serve.m) and times them itself."""
import os
import select
import signal
import subprocess
import time

import numpy as np

OCTAVE_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "octave")
TIMEOUT = 600        # seconds one request may take before the process is killed


class OctaveError(Exception):
    pass


class Octave:
    """One octave-cli process; started on first use and again after a crash or a time-out
    (the data loaded before is then gone, so the workload's later calls fail)."""

    def __init__(self, name, toolbox, scratch, env=None):
        self.name, self.toolbox, self.scratch, self.env = name, toolbox, scratch, env
        self.proc = None
        self.pending = b""

    def start(self):
        argv = ["octave-cli", "--norc", "--quiet", "--no-history", "--no-window-system",
                "--eval", f"addpath('{OCTAVE_DIR}'); serve('{self.toolbox}')"]
        log = open(os.path.join(self.scratch, self.name.replace(" ", "_") + ".log"), "ab")
        # cwd = the scratch folder: the MEX floor is built there, and nothing in
        # the caller's folder can shadow a routine
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                     env=self.env, cwd=self.scratch, start_new_session=True)
        log.close()
        self.pending = b""

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)    # the group of our own child only
            self.proc.wait()
        self.proc = None

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                self.request("quit", timeout=10)
                self.proc.wait(timeout=10)
            except (OctaveError, subprocess.TimeoutExpired):
                pass
        self.kill()

    def request(self, line, timeout=TIMEOUT):
        """Send one request, return what follows @@OK; raise OctaveError on @@ERR, a crash or a time-out."""
        if self.proc is None or self.proc.poll() is not None:
            self.start()
        try:
            # the empty line after the request: fgetl on a pipe returns only once
            # the character after the newline has arrived
            self.proc.stdin.write(line.encode() + b"\n\n")
            self.proc.stdin.flush()
            deadline = time.monotonic() + timeout
            while True:
                answer = self._readline(deadline)
                if answer.startswith("@@OK"):
                    return answer[4:].strip()
                if answer.startswith("@@ERR"):
                    raise OctaveError(answer[5:].strip())
        except (BrokenPipeError, EOFError, TimeoutError) as err:
            self.kill()
            raise OctaveError(f"{self.name}: {type(err).__name__} (process restarted)") from None

    def _readline(self, deadline):
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError()
            if select.select([fd], [], [], left)[0]:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise EOFError()
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def load(self, name, array, dims):
        """Hand a NumPy array to Octave as NAME with extents dims (the same bytes, column-major)."""
        path = os.path.join(self.scratch, "load.bin")
        np.ascontiguousarray(array, dtype=np.float64).tofile(path)
        try:
            self.request(f"load {name} {path} {' '.join(map(str, dims))}")
        finally:
            os.unlink(path)

    def run(self, nout, function, args):
        """Call function(args...) with nout outputs; the seconds the call took."""
        return float(self.request(f"run {nout} {function} {' '.join(args)}"))

    def fetch(self, nout):
        """The outputs of the last call as NumPy arrays (shape = Octave extents reversed)."""
        path = os.path.join(self.scratch, "save.bin")
        outs = []
        for k in range(1, nout + 1):
            dims = [int(d) for d in self.request(f"save {k} {path}").split()]
            outs.append(np.fromfile(path, dtype=np.float64).reshape(dims[::-1]))
            os.unlink(path)
        return outs

    def which(self, function):
        return self.request(f"which {function}")

    def clear(self):
        self.request("clear")
