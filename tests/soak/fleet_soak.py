#!/usr/bin/python3
"""A soak of the fleet: nothing is ordered twice, every order is reported.

Usage: tests/soak/fleet_soak.py [build dir (build/release)] [seconds (600)]

Three quillet-grab members (127.0.0.2, .3, .4) share one redis-server and a
plan of two accounts (demo and second), each with a waitlist wish and a
grabbing wish for another passenger, against a quillet-sim that spoils one
answer in ten (--fault-rate 0.1) and allows many unpaid orders, so that a
second order of a wish would stand at the service instead of being refused.
The wanted trains start sold out; every 3 to 8 s one ticket comes back on one
of them, and every 10 to 25 s a member or Redis is frozen (SIGSTOP) for 2 to
15 s. A round lasts until every member has ended (all wishes booked or
handed to a check by hand) or 150 s, then the members are stopped (SIGINT).

After each round the sim's state is the truth:
  double       a wish (account and passenger) with more than one order standing
  unreported   an order standing at the sim whose id no member printed
  left waiting a waitlist order still waiting after a round that ended by itself
Then the sim forgets its orders and the next round starts with a fleet of a
new name. Exits 1 when any round had a double or an unreported order.
Keeps every round's output and the sim's state in a folder it names. Not part of
ctest (it runs for minutes).
"""
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "fleet"))
from side_by_side import Sim, china_date, second_class_trains, start_redis  # noqa: E402

MEMBERS = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]
ACCOUNTS = ["demo", "second"]
ROUND_LIMIT_S = 150
RELEASE_EVERY_S = (3.0, 8.0)
FREEZE_EVERY_S = (10.0, 25.0)
FREEZE_FOR_S = (2.0, 15.0)


def wish_text(dates, trains, passenger, waitlist, table):
    text = ('[[%s]]\nfrom = "VNP"\nto = "AOH"\ndates = [%s]\ntrains = [%s]\npassengers = ["%s"]\n'
            'ticket_type = "成人票"\nseats = ["二等座"]\n' % (table, ", ".join('"%s"' % d for d in dates),
                                                          ", ".join('"%s"' % t for t in trains), passenger))
    return text + ("waitlist = true\n" if waitlist else "")


def write_plan(path, base, dates, trains, fleet_name):
    with open(path, "w", encoding="utf-8") as plan:
        plan.write('service = "%s"\nservice_hours = "00:00-00:00"\n\n[fleet]\nname = "%s"\n' % (base, fleet_name))
        for account in ACCOUNTS:
            plan.write('\n[[account]]\nname = "%s"\n\n' % account)
            plan.write(wish_text(dates[:1], trains, "张伟", True, "account.wish") + "\n")
            plan.write(wish_text(dates, trains, "李娜", False, "account.wish"))


class Disturbance(threading.Thread):
    """Releases single tickets and freezes members and Redis until stopped."""

    def __init__(self, sim, dates, trains, processes, seed):
        super().__init__(daemon=True)
        self.sim, self.dates, self.trains, self.processes = sim, dates, trains, processes
        self.random = random.Random(seed)
        self.done = threading.Event()
        self.releases = 0
        self.freezes = 0

    def run(self):
        next_release = time.time() + self.random.uniform(*RELEASE_EVERY_S)
        next_freeze = time.time() + self.random.uniform(*FREEZE_EVERY_S)
        while not self.done.wait(0.1):
            now = time.time()
            if now >= next_release:
                self.sim.release(self.random.choice(self.dates), self.random.choice(self.trains), 1)
                self.releases += 1
                next_release = now + self.random.uniform(*RELEASE_EVERY_S)
            if now >= next_freeze:
                process = self.random.choice(self.processes)
                if process.poll() is None:
                    process.send_signal(signal.SIGSTOP)
                    self.freezes += 1
                    self.done.wait(self.random.uniform(*FREEZE_FOR_S))
                    process.send_signal(signal.SIGCONT)
                next_freeze = time.time() + self.random.uniform(*FREEZE_EVERY_S)


def judge(state, outputs, ended_by_itself):
    standing = [b for b in state["bookings"] if b["status"] in ("queued", "unpaid")]
    per_wish = {}
    for booking in standing:
        per_wish.setdefault((booking["account"], booking["passenger_name"]), set()).add(booking["orderId"])
    doubles = {wish: ids for wish, ids in per_wish.items() if len(ids) > 1}
    printed = "".join(outputs)
    unreported = sorted({b["orderId"] for b in standing if b["orderId"] not in printed})
    waiting = [w for w in state["waitlist"] if w["status"] == "waiting"] if ended_by_itself else []
    return standing, doubles, unreported, waiting


def run_round(build, sim, redis_url, redis, number, dates, trains, workdir):
    for date in dates:
        for train in trains:
            sim.release(date, train, 0)
    plan = os.path.join(workdir, "round-%d.toml" % number)
    write_plan(plan, sim.base, dates, trains, "soak-%d-%d" % (os.getpid(), number))
    grab = os.path.join(build, "src/cli/quillet-grab")
    environment = dict(os.environ, QUILLET_PASSWORD="demo1234", LANG="C.UTF-8")
    members, logs = [], []
    for n, address in enumerate(MEMBERS):
        log = os.path.join(workdir, "round-%d-member-%d.log" % (number, n))
        logs.append(log)
        member = subprocess.Popen([grab, "--json", "--captcha-cells", "--no-sound", "--fleet", redis_url,
                                   "--source-address", address, plan], stdin=subprocess.PIPE,
                                  stdout=open(log, "w"), stderr=subprocess.STDOUT, env=environment)
        member.stdin.write(b"2,7\n" * 500)
        member.stdin.close()
        members.append(member)
    disturbance = Disturbance(sim, dates, trains, members + [redis], number)
    disturbance.start()
    end = time.time() + ROUND_LIMIT_S
    while time.time() < end and any(m.poll() is None for m in members):
        time.sleep(0.5)
    ended_by_itself = all(m.poll() is not None for m in members)
    disturbance.done.set()
    disturbance.join()
    for process in members + [redis]:
        if process.poll() is None:
            process.send_signal(signal.SIGCONT)
    for member in members:
        if member.poll() is None:
            member.send_signal(signal.SIGINT)
    for member in members:
        try:
            member.wait(timeout=20)
        except subprocess.TimeoutExpired:
            member.kill()
            member.wait()
    outputs = [open(log, encoding="utf-8", errors="replace").read() for log in logs]
    state = sim.get("/sim/state")
    with open(os.path.join(workdir, "round-%d-state.json" % number), "w") as kept:
        json.dump({"state": state, "requests": sim.get("/sim/requests")}, kept, ensure_ascii=False, indent=1)
    standing, doubles, unreported, waiting = judge(state, outputs, ended_by_itself)
    print("round %d: %s; %d releases, %d freezes; exit codes %s; %d orders standing%s%s%s" % (
        number, "ended by itself" if ended_by_itself else "stopped at the limit", disturbance.releases,
        disturbance.freezes, [m.returncode for m in members], len(standing),
        "; DOUBLE %s" % doubles if doubles else "", "; UNREPORTED %s" % unreported if unreported else "",
        "; %d waitlist orders left waiting" % len(waiting) if waiting else ""), flush=True)
    # A member that ended for a bad plan or usage (2) or a failure (1) with
    # nothing booked says the soak itself is broken.
    broken = [m.returncode for m in members if m.returncode == 2]
    if doubles or unreported or broken:
        for log, output in zip(logs, outputs):
            print("--- %s (last lines)\n%s" % (os.path.basename(log), "".join(output.splitlines(True)[-20:])))
    sim.post("/sim/reset", {})
    if broken:
        raise SystemExit("a member refused the plan or its command line")
    return bool(doubles or unreported)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    sim = Sim(build, ["--release-every", "0", "--max-unpaid", "100", "--fault-rate", "0.1",
                      "--account", "second:demo1234"])
    redis, redis_url = start_redis()
    failed_rounds = 0
    rounds = 0
    try:
        dates = [china_date(3), china_date(4)]
        for attempt in range(20):  # the sim spoils some of its answers
            try:
                trains = second_class_trains(sim, dates[0], 2)
                break
            except Exception:
                time.sleep(0.2)
        else:
            raise SystemExit("the sim's left-ticket answer could not be read")
        end = time.time() + seconds
        workdir = tempfile.mkdtemp(prefix="fleet-soak-")
        while time.time() < end:
            rounds += 1
            failed_rounds += run_round(build, sim, redis_url, redis, rounds, dates, trains, workdir)
    finally:
        redis.send_signal(signal.SIGCONT)
        redis.terminate()
        redis.wait()
        sim.stop()
    print("%d rounds, %d with a double or an unreported order; the members' output and the sim's state "
          "of each round are in %s" % (rounds, failed_rounds, workdir))
    sys.exit(1 if failed_rounds else 0)


if __name__ == "__main__":
    main()
