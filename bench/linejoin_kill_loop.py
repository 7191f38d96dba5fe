#!/usr/bin/env python3
"""Kills LINEJOIN's combining run at a random moment, again and again, and counts what the
fake folder then holds: the former pair, the new pair, or a new history beside the former
log (a mixed pair, which DIALFEE would price as a partial system).

    bench/linejoin_kill_loop.py [--linejoin build/bin/linejoin] [--runs 200]
                                [--signals KILL,TERM,INT] [--max-ms 70]
                                [--records 200000] [--log-lines 400000]

Two lines are combined; before every run the first history record and the first log line
of line 1 are given the run's number, so that each combined file tells which run wrote it.
A run that leaves anything but a clean pair is followed by a run to its end. Temporaries
left in the fake folder are counted and removed. Prints one table row per signal.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

RECORD_SIZE = 102
NODE_OFFSET = 16  # the node word of a history record
LOG_TAG = "+ 05 Mar 12:00:00 FD  run %06d\r\n"


def cml_text(fake):
    lines = ["DIALFEE multiline utility, version: 1.130 ml", "-" * 49]
    logs = ["LINE1\\FD01.LOG", "LINE2\\FD02.LOG"]
    histories = ["LINE1\\OUTB01.HIS", "LINE2\\OUTB02.HIS"]
    for label, paths in (("Logfile", logs), ("Hisfile", histories)):
        for n in range(1, 21):
            name = paths[n - 1] if n <= len(paths) else "n/a"
            lines.append("%s for line %d%s%s" % (label, n, " :" if n <= 9 else ":", name))
    lines.append("Number of lines    :2")
    lines.append("Fake paths         :" + fake)
    return "".join(line + "\r\n" for line in lines)


def history_bytes(line, records):
    out = bytearray()
    for i in range(records):
        record = bytearray(RECORD_SIZE)
        struct.pack_into("<10H", record, 0, 1998, 3, 5 + i % 20, 12, i % 60, 0, 2, 236,
                         line * 100 + i % 100, 0)
        struct.pack_into("<H", record, 94, 60)  # seconds online
        out += record
    return bytes(out)


def log_bytes(line, count):
    text = "".join("+ 05 Mar 12:00:%02d FD  CONNECT 28800/ARQ line %d call %d\r\n" %
                   (i % 60, line, i) for i in range(count))
    return text.encode("ascii")


class Installation:
    def __init__(self, work, records, log_lines):
        self.work = work
        for n in (1, 2):
            os.makedirs(os.path.join(work, "line%d" % n))
            with open(os.path.join(work, "line%d" % n, "outb0%d.his" % n), "wb") as f:
                f.write(history_bytes(n, records))
            with open(os.path.join(work, "line%d" % n, "fd0%d.log" % n), "wb") as f:
                if n == 1:
                    f.write((LOG_TAG % 0).encode("ascii"))
                f.write(log_bytes(n, log_lines // 2))
        os.makedirs(os.path.join(work, "fake"))
        with open(os.path.join(work, "DIALFEE.CML"), "w", newline="") as f:
            f.write(cml_text("FAKE\\"))

    def tag_inputs(self, run):
        """Gives line 1's first record and first log line the number run."""
        with open(os.path.join(self.work, "line1", "outb01.his"), "r+b") as f:
            f.seek(NODE_OFFSET)
            f.write(struct.pack("<H", run % 65536))
        with open(os.path.join(self.work, "line1", "fd01.log"), "r+b") as f:
            f.write((LOG_TAG % (run % 1000000)).encode("ascii"))

    def pair_tags(self):
        """The run numbers the combined history and log carry (None where unreadable)."""
        fake = os.path.join(self.work, "fake")
        history = log = None
        try:
            with open(os.path.join(fake, "outbound.his"), "rb") as f:
                head = f.read(RECORD_SIZE)
                if len(head) == RECORD_SIZE:
                    history = struct.unpack_from("<H", head, NODE_OFFSET)[0]
        except OSError:
            pass
        try:
            with open(os.path.join(fake, "fd.log"), "rb") as f:
                first = f.readline().decode("ascii", "replace")
                if first.startswith("+ 05 Mar 12:00:00 FD  run "):
                    log = int(first.split("run ")[1])
        except OSError:
            pass
        return history, log

    def remove_temporaries(self):
        fake = os.path.join(self.work, "fake")
        left = [name for name in os.listdir(fake) if name.startswith(".")]
        for name in left:
            os.unlink(os.path.join(fake, name))
        return len(left)


def default_signals():
    """In the child before the exec: a loop started in the background (its SIGINT and
    SIGQUIT ignored) must not pass that on to the runs it signals."""
    for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def run_to_end(linejoin, work):
    subprocess.run([linejoin], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)


def kill_loop(args, sig, work):
    inst = Installation(work, args.records, args.log_lines)
    inst.tag_inputs(0)
    run_to_end(args.linejoin, work)
    current = 0  # the run whose pair is in place
    counts = {"old": 0, "new": 0, "mixed": 0, "other": 0, "died": 0, "temporaries": 0,
              "status": {}}
    for run in range(1, args.runs + 1):
        inst.tag_inputs(run)
        child = subprocess.Popen([args.linejoin], cwd=work, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=default_signals)
        time.sleep(random.uniform(0, args.max_ms / 1000.0))
        child.send_signal(sig)
        status = child.wait()
        counts["status"][status] = counts["status"].get(status, 0) + 1
        if status != 0:
            counts["died"] += 1
        counts["temporaries"] += inst.remove_temporaries()
        history, log = inst.pair_tags()
        tag, former = run % 65536, current % 65536
        if history == tag and log == run:
            counts["new"] += 1
            current = run
        elif history == former and log == current:
            counts["old"] += 1
        else:
            counts["mixed" if history == tag and log == current else "other"] += 1
            run_to_end(args.linejoin, work)
            current = run
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linejoin", default="build/bin/linejoin")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--signals", default="KILL,TERM,INT")
    parser.add_argument("--max-ms", type=float, default=70)
    parser.add_argument("--records", type=int, default=200000, help="history records per line")
    parser.add_argument("--log-lines", type=int, default=400000, help="log lines of both lines")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    random.seed(args.seed)
    args.linejoin = os.path.abspath(args.linejoin)
    print("| signal | runs | old pair | new pair | mixed | other | died | temporaries left |"
          " statuses |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in args.signals.split(","):
        sig = getattr(signal, "SIG" + name.strip().upper())
        work = tempfile.mkdtemp(prefix="linejoin-kill-")
        try:
            c = kill_loop(args, sig, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        statuses = ", ".join("%d: %d" % kv for kv in sorted(c["status"].items()))
        print("| SIG%s | %d | %d | %d | %d | %d | %d | %d | %s |" %
              (name, args.runs, c["old"], c["new"], c["mixed"], c["other"], c["died"],
               c["temporaries"], statuses))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
