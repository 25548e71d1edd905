"""Checks the count and magnitude tables of the event analysis golden logs
(tests/data/trend/analysis/ev_*.log) against a plain transcription of the
counting rule: per season year and season the records meeting the
criterion (instances), the runs of consecutive qualifying records counted
in the season of their first record (events), and the mean of the first
variable over the instances. Four seasons from January.
Run: python3 tests/reference/trend/events.py"""
import csv
import datetime
import os

DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/trend/analysis")


def records(site=None):
    rows = []
    with open(os.path.join(DIR, "events.csv")) as f:
        for r in csv.DictReader(f):
            if r["Flow"] == "" or r["Temp"] == "" or (site and r["Site"] != site):
                continue
            d = datetime.datetime.strptime(r["Date"], "%d/%m/%Y").date()
            rows.append((d, float(r["Flow"]), float(r["Temp"])))
    rows.sort(key=lambda r: r[0])  # stable, as the program's date sort keeps equal dates in order
    return rows


def tables(rows, qualifies):
    first, last = rows[0][0].year, rows[-1][0].year
    cells = {(y, s): None for y in range(first, last + 1) for s in range(1, 5)}
    for d, _, _ in rows:
        cells[(d.year, (d.month - 1) // 3 + 1)] = [0, 0, 0.0]  # instances, events, magnitude sum
    running = False
    for d, flow, temp in rows:
        cell = cells[(d.year, (d.month - 1) // 3 + 1)]
        if qualifies(flow, temp):
            cell[0] += 1
            cell[2] += flow
            if not running:
                cell[1] += 1
            running = True
        else:
            running = False
    return first, last, cells


def log_table(name, title, skip=0):
    lines = open(os.path.join(DIR, name)).read().split("\n")
    found = [i for i, l in enumerate(lines) if title in l][skip]
    rows = []
    for l in lines[found + 2:]:
        if not l.startswith("2 "):
            break
        rows.append(l[2:].split("~"))
    return rows


def check(name, title, rows, value, skip=0):
    first, last, cells = tables(*rows)
    got = log_table(name, title, skip)
    assert len(got) == last - first + 1, (name, len(got))
    for row in got:
        y = int(row[0])
        for s in range(1, 5):
            cell = cells[(y, s)]
            want = value(cell)
            if want is None:
                assert row[s] == "-", (name, y, s, row[s])
            else:
                assert abs(float(row[s]) - want) < 1e-6, (name, y, s, row[s], want)
    print(name, title, "ok")


above30 = lambda flow, temp: flow > 30
instances = lambda c: None if c is None else c[0]
magnitude = lambda c: None if c is None or c[0] == 0 else c[2] / c[0]
for skip, site in enumerate(["Upper", "Lower"]):
    check("ev_sites.log", "Number of separate instances recorded", (records(site), above30), instances, skip)
    check("ev_sites.log", "Average magnitude of instances recorded", (records(site), above30), magnitude, skip)
check("ev_and.log", "~ Number of contiguous events", (records(), lambda flow, temp: flow >= 30 and temp < 10),
      lambda c: None if c is None else c[1])
