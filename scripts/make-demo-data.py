#!/usr/bin/env python3
"""Writes the demo data in examples/demo: a mailer folder after a quarter of a year (January
to March 1998) of calls to fifteen systems, two of them points, and DIALFEE's files beside it.

    OUTBOUND.HIS  one record per session that connected, in the order the mailer wrote them
    FD.LOG        the mailer's log of every dial attempt: day headers, dialling, CONNECT,
                  BUSY, NO ANSWER, VOICE, NO CARRIER, session handshake failures, the
                  session, its files and its end
    DIALFEE.SET   the tariff table, in the order the systems were first called; it lacks the
                  system of the history's second record (the first is the hub's, which the
                  table holds), so an unattended report warns and the first Calculate stops
                  to ask for that system's rates
    DIALFEE.CFG   the settings: the files in the current folder, netmail into NETMAIL\\,
                  Sunday at the night rate all day

The names are in the PC character set, one with a comma and one with quotes. The data is the
same at every run (a fixed seed); run the script again only to change the demo. With --check
it writes nothing and fails when the files in examples/demo are not what it makes."""
import datetime
import math
import os
import random
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "demo")
FIRST_DAY = datetime.date(1998, 1, 1)
DAYS = 90  # 1 January to 31 March 1998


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


class System:
    def __init__(self, address, name, location, phone, day_rate, weight, answers=0.9):
        zone, rest = address.split(":")
        net, rest = rest.split("/")
        node, point = (rest.split(".") + ["0"])[:2]
        self.numbers = (int(zone), int(net), int(node), int(point))
        self.name = name
        self.location = location
        self.phone = phone
        self.day_rate = day_rate
        self.weight = weight  # how often it is called
        self.answers = answers  # the chance that a dial reaches its modem

    def key(self):
        return "%d:%d/%d.%d" % self.numbers

    def short(self):
        zone, net, node, point = self.numbers
        text = "%d:%d/%d" % (zone, net, node)
        return text + (".%d" % point if point else "")


# The hub first: it is called most and was the first system the table got. Rates per minute
# in day time; night time costs half.
SYSTEMS = [
    System("2:236/100", "Hub of Net 236", "Aarhus", "86-123456", 0.25, 30),
    System("2:236/10", "Northern Lights BBS", "Aalborg", "98-112233", 0.50, 8),
    System("2:236/10.1", "Kåre's Point", "Aalborg", "98-112234", 0.50, 3),
    System("2:238/1", "Region Gate", "Copenhagen", "33-445566", 1.00, 10),
    System("2:230/5", "Coast Mail", "Esbjerg", "75-778899", 0.75, 6, 0.7),
    System("2:236/100.7", "Point Seven", "Aarhus", "86-123457", 0.25, 4),
    System("2:236/42", "Nord, Syd & Vest", "Randers", "86-414243", 0.50, 5),
    System("2:235/300", 'The "Night Owl" BBS', "Odense", "66-300300", 0.75, 4, 0.75),
    System("2:237/12", "Sæby Datanet", "Sæby", "74-121212", 0.75, 3),
    System("2:201/329", "Fjord Relay", "Oslo", "+47-22-329329", 3.00, 3),
    System("2:203/1", "Baltic Link", "Stockholm", "+46-8-203001", 3.00, 2, 0.8),
    System("2:2410/50", "Hanse Mailbox", "Hamburg", "+49-40-241050", 3.50, 2),
    System("2:250/10", "Thames Valley Gate", "Reading", "+44-118-25010", 4.00, 1),
    System("1:1/0", "Zone One Gate", "Overseas", "+1-555-0100", 9.00, 1, 0.8),
]
# Called once, on the first morning right after the hub, and never entered into the table.
MISSING = System("2:236/77", "Weekend Test BBS", "Viborg", "86-777777", 0.50, 0)

SPEEDS = [14400, 19200, 26400, 28800, 28800, 31200, 33600, 33600]


def files(n):
    return "1 file" if n == 1 else "%d files" % n


def stamp(seconds):
    seconds %= 24 * 3600
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


class Mailer:
    """The log and the history as the mailer writes them, call by call."""

    def __init__(self, rng):
        self.rng = rng
        self.log = []
        self.history = []

    def line(self, mark, at, text):
        self.log.append("%s %s  %s" % (mark, stamp(at), text))

    def day_header(self, day):
        self.log.append("")
        self.log.append("----------  %s, mail line 1 on duty" % day.strftime("%a %d %b %y"))

    def call(self, day, at, system, forced_connect=False):
        """Dials system until it connects or the tries run out; returns the time after."""
        rng = self.rng
        for _ in range(4):
            self.line("+", at, "Dialing %s (%s), %s" % (system.short(), system.name, system.phone))
            at += rng.randint(15, 40)
            if not forced_connect and rng.random() > system.answers:
                self.line("+", at, rng.choice(["BUSY", "BUSY", "BUSY", "NO ANSWER", "VOICE",
                                               "NO CARRIER"]))
                at += rng.randint(30, 120)
                continue
            speed = rng.choice(SPEEDS)
            self.line("+", at, "CONNECT %d/ARQ/V42BIS" % speed)
            connected = at
            if not forced_connect and rng.random() < 0.03:
                self.line("!", at + 8, "Session handshake failure")
                at += rng.randint(60, 180)
                continue
            self.line("*", at + 2, "Session with %s (%s)" % (system.short(), system.name))
            if rng.random() < 0.1:
                self.line(":", at + 3, "Remote uses a mailer of its own, serial #%d"
                          % rng.randint(1000, 99999))
            sent = rng.randint(800, 90000)
            received = rng.randint(1500, 420000 if system.weight > 5 else 160000)
            seconds = int(12 + (sent + received) / (speed / 10 * 0.85)) + rng.randint(0, 25)
            if sent > 2000:
                self.line("*", at + 5, "Sent %s, %d bytes" % (files(rng.randint(1, 4)), sent))
            if received > 2000:
                self.line("*", at + seconds - 6,
                          "Received %s, %d bytes" % (files(rng.randint(1, 6)), received))
            self.line("+", at + seconds, "End of session, %d:%02d online" % (seconds // 60,
                                                                              seconds % 60))
            start = connected % (24 * 3600)
            self.history.append((day, start // 3600, start // 60 % 60, system, seconds,
                                 received, sent))
            return at + seconds + rng.randint(20, 90)
        self.line("+", at, "Giving up on %s for now" % system.short())
        return at + 60


def main():
    rng = random.Random(1998)
    mailer = Mailer(rng)
    weights = [s.weight for s in SYSTEMS]
    for offset in range(DAYS):
        day = FIRST_DAY + datetime.timedelta(days=offset)
        mailer.day_header(day)
        # The first morning starts with a call to the hub, then the one call to the system
        # the table lacks; both connect at the first try, so the history begins with them.
        first = [(40 * 60, SYSTEMS[0]), (55 * 60, MISSING)] if offset == 0 else []
        events = []
        # The nightly mail event calls the hub and a few others; some crash mail goes out in
        # the day; evenings are busy on weekends.
        events.append((rng.randint(2 * 3600, 4 * 3600), SYSTEMS[0]))
        for _ in range(rng.randint(1, 3)):
            events.append((rng.randint(1 * 3600, 5 * 3600 + 1800), rng.choices(SYSTEMS, weights)[0]))
        for _ in range(rng.choice([0, 0, 1, 1, 2])):
            events.append((rng.randint(8 * 3600 + 600, 18 * 3600), rng.choices(SYSTEMS, weights)[0]))
        for _ in range(rng.randint(0, 3 if day.weekday() >= 5 else 1)):
            events.append((rng.randint(19 * 3600, 23 * 3600), rng.choices(SYSTEMS, weights)[0]))
        events.sort(key=lambda e: e[0])
        at = 0
        for when, system in first:
            at = mailer.call(day, max(at, when), system, forced_connect=True)
        for when, system in events:
            at = mailer.call(day, max(at, when), system)

    files = {}
    history = b""
    for day, hour, minute, system, seconds, received, sent in mailer.history:
        zone, net, node, point = system.numbers
        history += struct.pack("<6H", day.year, day.month, day.day, hour, minute, 0)
        history += struct.pack("<4H", zone, net, node, point)
        history += counted(system.name, 30) + counted(system.location, 37)
        history += struct.pack("<BHiiH", 1, seconds, received, sent, 0)
    files["OUTBOUND.HIS"] = history
    files["FD.LOG"] = "".join(line + "\r\n" for line in mailer.log[1:]).encode("cp437")

    order = []
    for record in mailer.history:
        if record[3] is not MISSING and record[3] not in order:
            order.append(record[3])
    table = counted("Marts 10, 1998", 30) + counted("1.200 ml", 30) + real48(0) + real48(0)
    for system in order:
        table += (counted(system.name, 30) + counted(system.key(), 30) +
                  real48(system.day_rate) + real48(system.day_rate / 2))
    files["DIALFEE.SET"] = table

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
    files["DIALFEE.CFG"] = text.encode("cp437")

    if sys.argv[1:] == ["--check"]:
        stale = []
        for name, data in files.items():
            try:
                with open(os.path.join(OUT, name), "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            stale.append(name)
        for name in stale:
            print("examples/demo/%s is not what scripts/make-demo-data.py makes" % name,
                  file=sys.stderr)
        return 1 if stale else 0
    os.makedirs(OUT, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("%d calls to %d systems, %d log lines" % (len(mailer.history), len(order) + 1,
                                                   len(mailer.log) - 1))
    return 0


sys.exit(main())
