#!/usr/bin/env python3
"""Viewers for the web server benchmark: N threads that ask for one URL over
and over on kept-alive connections for a while, optionally with idle
connections and slow readers held open meanwhile. Prints one JSON line:
latency percentiles of the pictures served, pictures and refusals per second."""
import argparse, base64, http.client, json, socket, threading, time

def viewer(host, port, path, auth, until, out):
    conn = None
    n = 0
    while time.monotonic() < until:
        if conn is None:
            conn = http.client.HTTPConnection(host, port, timeout=30)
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

def idle(host, port, count, hold):
    socks = []
    for _ in range(count):
        s = socket.create_connection((host, port), timeout=10)
        s.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\n")  # never finished
        socks.append(s)
    hold.wait()
    for s in socks:
        s.close()

def slow(host, port, path, auth, hold):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect((host, port))
    extra = "".join("%s: %s\r\n" % kv for kv in auth.items())
    s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n%s\r\n" % (path, extra)).encode())
    while not hold.is_set():
        try:
            if not s.recv(64):
                break
        except Exception:
            break
        hold.wait(0.1)
    s.close()

def main():
    a = argparse.ArgumentParser()
    a.add_argument("--host"); a.add_argument("--port", type=int); a.add_argument("--path")
    a.add_argument("--user", default=""); a.add_argument("--password", default="")
    a.add_argument("--viewers", type=int, default=32); a.add_argument("--seconds", type=float, default=20)
    a.add_argument("--idle", type=int, default=0); a.add_argument("--slow", type=int, default=0)
    a.add_argument("--slow-path", default="/big.jpg")
    o = a.parse_args()
    auth = {}
    if o.user:
        auth["Authorization"] = "Basic " + base64.b64encode(("%s:%s" % (o.user, o.password)).encode()).decode()
    hold = threading.Event()
    helpers = []
    if o.idle:
        helpers.append(threading.Thread(target=idle, args=(o.host, o.port, o.idle, hold)))
    for _ in range(o.slow):
        helpers.append(threading.Thread(target=slow, args=(o.host, o.port, o.slow_path, auth, hold)))
    for t in helpers:
        t.start()
    if helpers:
        time.sleep(1.0)  # let them settle
    out = []
    until = time.monotonic() + o.seconds
    threads = [threading.Thread(target=viewer, args=(o.host, o.port, o.path, auth, until, out))
               for _ in range(o.viewers)]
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
    print(json.dumps({
        "served": len(served), "refused": sum(1 for s, _, _ in out if s == 404),
        "errors": sum(1 for s, _, _ in out if s not in (200, 404)),
        "pictures_per_s": round(len(served) / took, 1), "requests_per_s": round(len(out) / took, 1),
        "p50_ms": pct(0.50), "p99_ms": pct(0.99),
        "bytes": served and max(b for s, _, b in out if s == 200)}))

main()
