"""One contender of a workload: our routine, a peer, a limit or an untimed reference."""
import time

OURS, PEER, COPY, FLOOR, LIMIT, REFERENCE = "ours", "peer", "copy", "floor", "limit", "reference"


class Contender:
    """role: OURS, PEER, COPY (NumPy copy of the same bytes: the 'x copy' unit),
    FLOOR (the MEX floor of one Octave: the 'x floor' unit of our rows there),
    LIMIT (other limits) or REFERENCE (not timed, scored only).
    scale: factor from the timed call to the whole workload (a call that does a
    known part of the work). verify(contender, outputs) runs after the timing."""

    host = "Python"

    def __init__(self, label, role=PEER, reps=5, warm=True, note="", scale=1.0, keep=False, verify=None,
                 error=""):
        self.label, self.role, self.reps, self.warm, self.note = label, role, reps, warm, note
        self.scale, self.keep, self.verify, self.error = scale, keep, verify, error
        self.times = []
        self.result = None
        self.check = ""
        self.psnr = self.ssim = None

    @property
    def best(self):
        """Seconds: the fastest call, scaled to the whole workload; None when not timed."""
        if self.error or not self.times:
            return None
        return min(self.times) * self.scale

    def outputs(self):
        """What verify looks at: the kept result of the last call."""
        return self.result


class PythonCall(Contender):
    def __init__(self, label, function, **kw):
        super().__init__(label, **kw)
        self.function = function

    def call(self):
        start = time.perf_counter()
        out = self.function()
        seconds = time.perf_counter() - start
        self.result = out if self.keep or self.verify else None
        return seconds


class OctaveCall(Contender):
    def __init__(self, label, octave, nout, function, args, **kw):
        super().__init__(label, **kw)
        self.octave, self.nout, self.function, self.args = octave, nout, function, args
        self.host = octave.name

    def call(self):
        return self.octave.run(self.nout, self.function, self.args)

    def outputs(self):
        # the timed calls leave no output behind (others run in between): call once more
        self.octave.run(self.nout, self.function, self.args)
        return self.octave.fetch(self.nout)


class Reference(Contender):
    """An untimed row that only gets scored, such as the noisy input of a denoiser."""

    def __init__(self, label, value, **kw):
        super().__init__(label, role=REFERENCE, **kw)
        self.result = value

    def call(self):
        raise RuntimeError("a reference is not timed")
