#!/usr/bin/env python3
"""Writes the demo data in examples/demo: a month of calls to eight systems, the mailer's log
of the dial attempts, a cost table holding every system and a configuration that reads the
files from the current directory. Run again only to change the demo."""
import math
import os
import random
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "examples", "demo")


def counted(text, capacity):
    raw = text.encode("cp437")[:capacity]
    return bytes([len(raw)]) + raw + bytes(capacity - len(raw))


def real48(value):
    if value == 0:
        return bytes(6)
    negative = value < 0
    m, e = math.frexp(abs(value))
    exponent = e + 128
    fraction = round((2 * m - 1) * 2**39)
    if fraction >= 2**39:
        fraction = 0
        exponent += 1
    if negative:
        fraction |= 1 << 39
    return bytes([exponent]) + fraction.to_bytes(5, "little")


SYSTEMS = [
    (2, 236, 100, 0, "Hub of Net 236", "Aarhus", 0.50),
    (2, 236, 10, 0, "Northern Lights BBS", "Aalborg", 0.50),
    (2, 238, 1, 0, "Region Gate", "Copenhagen", 1.00),
    (2, 230, 5, 0, "Coast Mail", "Esbjerg", 0.75),
    (2, 236, 100, 7, "Point Seven", "Aarhus", 0.50),
    (2, 201, 329, 0, "Fjord Relay", "Oslo", 2.00),
    (1, 1, 0, 0, "Zone One Gate", "Overseas", 6.00),
    (2, 2, 0, 0, "Zone Two Hub", "Europe", 1.50),
]


def main():
    random.seed(1998)
    os.makedirs(OUT, exist_ok=True)
    records = []
    log = []
    for day in range(1, 32):
        for _ in range(random.randint(1, 4)):
            hour = random.choice([2, 3, 4, 9, 12, 14, 18, 20, 22, 23])
            minute = random.randint(0, 59)
            zone, net, node, point, name, location, _rate = random.choice(SYSTEMS)
            seconds = random.randint(20, 900)
            received = random.randint(1000, 400000)
            sent = random.randint(500, 150000)
            records.append((1998, 3, day, hour, minute, zone, net, node, point, name,
                            location, 1, seconds, received, sent))
            stamp = "%02d:%02d:%02d" % (hour, minute, random.randint(0, 59))
            for _ in range(random.choice([0, 0, 0, 1, 2])):
                log.append("+ %s  %s" % (stamp, random.choice(["BUSY", "NO ANSWER", "VOICE"])))
            log.append("+ %s  CONNECT %d/ARQ/V42BIS" % (stamp, random.choice([14400, 28800, 33600])))
            if random.random() < 0.05:
                log.append("! %s  Session handshake failure" % stamp)
            log.append("= %s  Session with %d:%d/%d.%d" % (stamp, zone, net, node, point))
    records.sort()
    with open(os.path.join(OUT, "OUTBOUND.HIS"), "wb") as f:
        for r in records:
            year, month, day, hour, minute, zone, net, node, point, name, loc, task, secs, rcv, snt = r
            f.write(struct.pack("<6H", year, month, day, hour, minute, 0))
            f.write(struct.pack("<4H", zone, net, node, point))
            f.write(counted(name, 30) + counted(loc, 37))
            f.write(struct.pack("<BHiiH", task, secs, rcv, snt, 0))
    with open(os.path.join(OUT, "FD.LOG"), "wb") as f:
        f.write("".join(line + "\r\n" for line in log).encode("cp437"))
    with open(os.path.join(OUT, "DIALFEE.SET"), "wb") as f:
        f.write(counted("Marts 10, 1998", 30) + counted("1.200 ml", 30) + real48(0) + real48(0))
        for zone, net, node, point, name, _loc, rate in SYSTEMS:
            key = "%d:%d/%d.%d" % (zone, net, node, point)
            f.write(counted(name, 30) + counted(key, 30) + real48(rate) + real48(rate / 2))
    labels = [
        ("Path for OUTBOUND.HIS", ".\\"),
        ("Path and name of FD log file", ".\\FD.LOG"),
        ("Cost of Start Units", "0.250"),
        ("Night time start", "19.30"),
        ("Night time ends", "8.00"),
        ("Negotiation time", "10"),
        ("Day with reduced charge", "6"),
        ("Use automatic mailing", "YES"),
        ("Path to netmail", ".\\NETMAIL\\"),
        ("Net address Zone", "2"),
        ("Net address Net", "236"),
        ("Net address Node", "100"),
        ("Net address Point", "0"),
        ("Use Cost Watch", "NO"),
        ("Cost Watch daily maximum", "10.00"),
    ]
    text = "DIALFEE Configuration File, Version 1.200 ml\r\n" + "-" * 47 + "\r\n"
    for label, value in labels:
        text += label.ljust(36) + "=> " + value + "\r\n"
    with open(os.path.join(OUT, "DIALFEE.CFG"), "wb") as f:
        f.write(text.encode("cp437"))


main()
