#!/usr/bin/env python3
"""Crash-durability cycles of the real ducktrail-server: writers add currency with idempotency
keys, the server is killed with SIGKILL at a random moment and restarted on the same database,
and every acknowledged write must then be there exactly once; writes that were in flight may
or may not be there, never twice. PRAGMA integrity_check must say ok after every kill.

Each cycle, after the restart and per writer: the balance must lie between the sum of the
acknowledged adds and that sum plus the in-flight ones (else a short balance or a doubled
write); every key acknowledged in the cycle is sent again and must come back as a replay (else
it is missing); every in-flight key is sent again (applied now if it was lost, replayed if it
was kept); the balance must then be exactly the sum over all keys.
Standard library only. Run through bench/kill_cycles.sh."""

import argparse
import http.client
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "ducktrail"
CURRENCY = "CO"


class Failure(Exception):
    pass


class Server:
    """One run of ducktrail-server on a free port."""

    def __init__(self, binary, database, title_config, durability):
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--db", database, "--title-config", title_config,
             "--durability", durability, "--log-level", "warn"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()  # "ducktrail-server listening on http://127.0.0.1:<port>"
        if "listening on http://" not in line:
            self.process.kill()
            raise Failure(f"the server did not start: {line.strip()!r}")
        self.port = int(line.rsplit(":", 1)[1])

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        if self.process.wait(timeout=30) != 0:
            raise Failure(f"the server exited with {self.process.returncode} on SIGTERM")


class Client:
    """One keep-alive connection speaking the wire contract."""

    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        self.ticket = None

    def call(self, method, route, body=None, key=None):
        headers = {"Content-Type": "application/json"}
        if self.ticket:
            headers["Authorization"] = "Bearer " + self.ticket
        if key:
            headers["Idempotency-Key"] = key
        payload = json.dumps(body) if body is not None else None
        self.connection.request(method, f"/v1/{TITLE}/{route}", body=payload, headers=headers)
        response = self.connection.getresponse()
        data = json.loads(response.read() or b"{}")
        return response.status, response.getheader("Idempotent-Replayed") == "true", data

    def log_in(self, device_id):
        status, _, data = self.call("POST", "login/device", {"device_id": device_id, "create_account": True})
        if status != 200:
            raise Failure(f"login of {device_id}: {status} {data}")
        self.ticket = data["session_ticket"]

    def balance(self):
        status, _, data = self.call("GET", "inventory")
        if status != 200:
            raise Failure(f"inventory: {status} {data}")
        return data["balances"][CURRENCY]

    def add(self, key, amount):
        return self.call("POST", "currency/add", {"currency": CURRENCY, "amount": amount}, key)

    def close(self):
        self.connection.close()


class Writer:
    """One device's keys: amount per key; which are settled (known applied exactly once), which
    were acknowledged this cycle and which were in flight when the server died."""

    def __init__(self, index, rng):
        self.device_id = f"kill-cycles-writer-{index:03d}"
        self.index = index
        self.rng = rng
        self.amounts = {}
        self.settled_sum = 0
        self.acknowledged = []
        self.in_flight = []
        self.counter = 0
        self.replays = 0
        self.errors = 0
        self.failure = None

    def run(self, port, stop, replay_share):
        """Writes until the server dies or `stop` is set."""
        client = Client(port)
        try:
            client.log_in(self.device_id)
            while not stop.is_set():
                if self.acknowledged and self.rng.random() < replay_share:
                    key = self.rng.choice(self.acknowledged)
                    status, replayed, data = client.add(key, self.amounts[key])
                    if status != 200 or not replayed:
                        raise Failure(f"{self.device_id}: the replay of acknowledged {key} answered "
                                      f"{status}, replayed={replayed}: {data}")
                    self.replays += 1
                    continue
                self.counter += 1
                key = f"w{self.index}-{self.counter}"
                self.amounts[key] = self.rng.randint(1, 100)
                self.in_flight.append(key)
                status, _, data = client.add(key, self.amounts[key])
                if status == 200:
                    self.in_flight.remove(key)
                    self.acknowledged.append(key)
                else:  # refused for now (an overloaded server): settled after the restart
                    self.errors += 1
        except (OSError, http.client.HTTPException, ValueError):
            pass  # the server was killed; whatever was in flight stays in self.in_flight
        except Failure as failure:
            self.failure = failure
        finally:
            client.close()


def check_integrity(database):
    result = subprocess.run(["sqlite3", database, "PRAGMA integrity_check;"], capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.strip() == "ok", (result.stdout + result.stderr).strip()


def settle(writer, client, totals):
    """After a restart: checks one writer's balance and keys, and settles every key of the cycle."""
    acknowledged_sum = sum(writer.amounts[k] for k in writer.acknowledged)
    in_flight_sum = sum(writer.amounts[k] for k in writer.in_flight)
    balance = client.balance()
    low = writer.settled_sum + acknowledged_sum
    if balance < low:
        totals["short_balances"] += 1
        print(f"  {writer.device_id}: balance {balance} below the acknowledged {low}", file=sys.stderr)
    if balance > low + in_flight_sum:
        totals["doubled"] += 1
        print(f"  {writer.device_id}: balance {balance} above the most possible {low + in_flight_sum}",
              file=sys.stderr)
    for key in writer.acknowledged:
        status, replayed, data = client.add(key, writer.amounts[key])
        if status != 200 or not replayed:
            totals["missing"] += 1
            print(f"  {writer.device_id}: acknowledged {key} is gone ({status}, replayed={replayed})",
                  file=sys.stderr)
    for key in writer.in_flight:
        status, replayed, data = client.add(key, writer.amounts[key])
        if status != 200:
            raise Failure(f"{writer.device_id}: resending in-flight {key}: {status} {data}")
        totals["in_flight_kept" if replayed else "in_flight_lost"] += 1
    totals["acknowledged"] += len(writer.acknowledged)
    writer.settled_sum = low + in_flight_sum
    writer.acknowledged, writer.in_flight = [], []
    final = client.balance()
    if final != writer.settled_sum:
        totals["doubled" if final > writer.settled_sum else "short_balances"] += 1
        print(f"  {writer.device_id}: settled balance {final}, expected {writer.settled_sum}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cycles", type=int, default=100)
    parser.add_argument("--durability", choices=["full", "normal"], default="full")
    parser.add_argument("--writers", type=int, default=8)
    parser.add_argument("--replay-share", type=float, default=0.1, help="share of writes that resend a key")
    parser.add_argument("--kill-after", type=float, nargs=2, default=[0.2, 1.5], metavar=("MIN", "MAX"),
                        help="seconds of writing before the kill, drawn uniformly")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--server", default="build/bin/ducktrail-server")
    parser.add_argument("--title-config", default="assets/title.toml")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    scratch = tempfile.mkdtemp(prefix="ducktrail-kill-cycles.")
    database = os.path.join(scratch, "backend.db")
    writers = [Writer(i, random.Random(rng.random())) for i in range(args.writers)]
    totals = dict(acknowledged=0, replays=0, in_flight_kept=0, in_flight_lost=0, missing=0, doubled=0,
                  short_balances=0, integrity=0, errors=0)
    started = time.monotonic()
    try:
        for cycle in range(args.cycles):
            server = Server(args.server, database, args.title_config, args.durability)
            stop = threading.Event()
            threads = [threading.Thread(target=w.run, args=(server.port, stop, args.replay_share))
                       for w in writers]
            for thread in threads:
                thread.start()
            time.sleep(rng.uniform(*args.kill_after))
            server.kill()
            stop.set()
            for thread in threads:
                thread.join()
            for writer in writers:
                if writer.failure:
                    raise writer.failure

            ok, text = check_integrity(database)
            if not ok:
                totals["integrity"] += 1
                print(f"  cycle {cycle}: integrity_check: {text}", file=sys.stderr)

            server = Server(args.server, database, args.title_config, args.durability)
            for writer in writers:
                client = Client(server.port)
                client.log_in(writer.device_id)
                settle(writer, client, totals)
                client.close()
            server.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for writer in writers:
        totals["replays"] += writer.replays
        totals["errors"] += writer.errors
    elapsed = time.monotonic() - started
    print(f"kill cycles ({args.durability}): {args.cycles} cycles, {args.writers} writers, "
          f"{totals['acknowledged']} acknowledged writes, {totals['replays']} replays, in flight at the kill: "
          f"{totals['in_flight_kept']} kept, {totals['in_flight_lost']} lost; missing {totals['missing']}, "
          f"doubled {totals['doubled']}, short balances {totals['short_balances']}, integrity failures "
          f"{totals['integrity']}, refused writes {totals['errors']}, {elapsed:.1f} s")
    return 1 if totals["missing"] or totals["doubled"] or totals["short_balances"] or totals["integrity"] else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"kill cycles: {failure}", file=sys.stderr)
        sys.exit(1)
