#!/usr/bin/env python3
"""Viewers for the web server benchmark: N threads that ask for one URL over
and over on kept-alive connections for a while, optionally with idle
connections and slow readers held open meanwhile. With --sources each
client binds one of the given addresses, round-robin, for all its life, at
most --per-source on one. An idle connection that the server cuts is
reopened at once. Prints one JSON line: latency percentiles of the pictures
served, pictures and refusals per second, and what the idle connections and
slow readers met."""
import argparse, base64, http.client, json, selectors, socket, sys, threading, time

HALF = b"GET /index.html HTTP/1.1\r\nHost: x\r\n"  # never finished


class Sources:
    """Hands each client its source address, round-robin."""

    def __init__(self, sources, most):
        self.sources = sources or [None]
        self.most = most
        self.given = 0

    def take(self):
        src = self.sources[self.given % len(self.sources)]
        self.given += 1
        if src and (self.given + len(self.sources) - 1) // len(self.sources) > self.most:
            sys.exit("more than %d clients on one of %d source addresses"
                     % (self.most, len(self.sources)))
        return (src, 0) if src else None


def viewer(host, port, path, auth, source, until, out):
    conn = None
    n = 0
    while time.monotonic() < until:
        if conn is None:
            conn = http.client.HTTPConnection(host, port, timeout=30, source_address=source)
        start = time.monotonic()
        try:
            conn.request("GET", "%s?%d.%d" % (path, threading.get_ident(), n), headers=auth)
            r = conn.getresponse()
            body = r.read()
        except Exception:
            out.append(("error", 0.0, 0))
            conn.close()
            conn = None
            continue
        out.append((r.status, time.monotonic() - start, len(body)))
        n += 1
    if conn:
        conn.close()


def idle(host, port, sources, hold, stats):
    """Holds one half-sent request per source; one the server closes is
    reopened: at once when it was cut, 0.2 s later when it was turned away
    (closed within a second of opening, or not let in)."""
    sel = selectors.DefaultSelector()
    later = []

    def open_one(src):
        s = None
        try:
            s = socket.create_connection((host, port), timeout=10, source_address=src)
            s.sendall(HALF)
        except OSError:
            if s:
                s.close()
            stats["idle_refused"] += 1
            later.append((time.monotonic() + 0.2, src))
            return
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ, (src, time.monotonic()))

    for src in sources:
        open_one(src)
    while not hold.is_set():
        for key, _ in sel.select(0.1):
            s = key.fileobj
            src, opened = key.data
            try:
                if s.recv(4096):
                    continue  # an answer: its close follows
            except BlockingIOError:
                continue
            except OSError:
                pass
            sel.unregister(s)
            s.close()
            lived = time.monotonic() - opened
            if lived < 1.0:
                stats["idle_refused"] += 1
                later.append((time.monotonic() + 0.2, src))
            else:
                stats["idle_cut"] += 1
                stats["idle_lived"].append(lived)
                open_one(src)
        now = time.monotonic()
        due = [src for t, src in later if t <= now]
        later[:] = [(t, src) for t, src in later if t > now]
        for src in due:
            open_one(src)
    for key in list(sel.get_map().values()):
        key.fileobj.close()


def slow(host, port, path, auth, source, hold, stats):
    s = socket.socket()
    try:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        if source:
            s.bind(source)
        s.connect((host, port))
        extra = "".join("%s: %s\r\n" % kv for kv in auth.items())
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n%s\r\n" % (path, extra)).encode())
        while not hold.is_set():
            if not s.recv(64):
                break
            hold.wait(0.1)
    except OSError:
        pass
    if not hold.is_set():
        stats["slow_closed"] += 1
    s.close()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--host"); a.add_argument("--port", type=int); a.add_argument("--path")
    a.add_argument("--user", default=""); a.add_argument("--password", default="")
    a.add_argument("--viewers", type=int, default=32); a.add_argument("--seconds", type=float, default=20)
    a.add_argument("--idle", type=int, default=0); a.add_argument("--slow", type=int, default=0)
    a.add_argument("--slow-path", default="/big.jpg")
    a.add_argument("--sources", default="", help="source addresses A,B,C...")
    a.add_argument("--per-source", type=int, default=15)
    o = a.parse_args()
    auth = {}
    if o.user:
        auth["Authorization"] = "Basic " + base64.b64encode(("%s:%s" % (o.user, o.password)).encode()).decode()
    sources = Sources([s for s in o.sources.split(",") if s], o.per_source)
    hold = threading.Event()
    stats = {"idle_cut": 0, "idle_refused": 0, "idle_lived": [], "slow_closed": 0}
    helpers = []
    if o.idle:
        idle_sources = [sources.take() for _ in range(o.idle)]
        helpers.append(threading.Thread(target=idle, args=(o.host, o.port, idle_sources, hold, stats)))
    for _ in range(o.slow):
        helpers.append(threading.Thread(target=slow, args=(o.host, o.port, o.slow_path, auth,
                                                           sources.take(), hold, stats)))
    viewer_sources = [sources.take() for _ in range(o.viewers)]
    for t in helpers:
        t.start()
    if helpers:
        time.sleep(1.0)  # let them settle
    out = []
    until = time.monotonic() + o.seconds
    threads = [threading.Thread(target=viewer, args=(o.host, o.port, o.path, auth, src, until, out))
               for src in viewer_sources]
    begin = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - begin
    hold.set()
    for t in helpers:
        t.join()
    served = sorted(l for s, l, _ in out if s == 200)
    def pct(p):
        return round(served[min(len(served) - 1, int(p * len(served)))] * 1000, 2) if served else None
    result = {
        "served": len(served), "refused": sum(1 for s, _, _ in out if s == 404),
        "errors": sum(1 for s, _, _ in out if s not in (200, 404)),
        "pictures_per_s": round(len(served) / took, 1), "requests_per_s": round(len(out) / took, 1),
        "p50_ms": pct(0.50), "p99_ms": pct(0.99),
        "bytes": max((b for s, _, b in out if s == 200), default=None)}
    if o.idle:
        lived = sorted(stats["idle_lived"])
        result.update({"idle_cut": stats["idle_cut"], "idle_refused": stats["idle_refused"],
                       "idle_cut_after_s": round(lived[len(lived) // 2], 1) if lived else None})
    if o.slow:
        result["slow_closed"] = stats["slow_closed"]
    print(json.dumps(result))

main()
