#!/usr/bin/env python3
"""Hostile and ordinary peers for bench/peer_attack.sh, speaking the peer
session's framing: a u32 little-endian length, a kind byte and its body.

  peer_attack_peer.py idle  HOST PORT SOURCE COUNT SECONDS
      COUNT connections from SOURCE that never join, each reopened as soon
      as the host closes it; prints how many were closed.
  peer_attack_peer.py flood HOST PORT SESSION LOGIN SECONDS
      joins, logs in, then sends 64 KiB junk blocks as fast as it can.
  peer_attack_peer.py watch HOST PORT SESSION LOGIN
      joins, logs in and asks for camera 1's frames one after another;
      prints "streaming" at the first frame and goes on until killed.
"""
import select
import socket
import struct
import sys
import time

JOIN, WELCOME, DATA = 3, 4, 8


def frame(kind, body=b""):
    return struct.pack("<IB", len(body) + 1, kind) + body


def message(msg_type, camera=0, data=b""):
    return struct.pack("<IiqI", msg_type, camera, 0, len(data)) + data + b"\0\0\0\0"


class Peer:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.sock.settimeout(None)
        self.buf = b""
        self.host_id = 0

    def read_frame(self):
        while True:
            if len(self.buf) >= 4:
                (n,) = struct.unpack("<I", self.buf[:4])
                if len(self.buf) >= 4 + n:
                    kind, body = self.buf[4], self.buf[5:4 + n]
                    self.buf = self.buf[4 + n:]
                    return kind, body
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("closed by the host")
            self.buf += chunk

    def join(self, session):
        name = session.encode()
        self.sock.sendall(frame(JOIN, struct.pack("<H", len(name)) + name + b"viewer"))
        kind, body = self.read_frame()
        if kind != WELCOME:
            raise ConnectionError("join refused")
        self.host_id = struct.unpack("<II", body)[1]

    def send(self, payload):
        self.sock.sendall(frame(DATA, struct.pack("<I", self.host_id) + payload))

    def next_message(self):
        while True:
            kind, body = self.read_frame()
            if kind == DATA and len(body) >= 24:
                return struct.unpack("<I", body[4:8])[0]

    def login(self, login):
        self.send(message(0, 0, login.encode("latin-1")))
        if self.next_message() != 1:
            raise ConnectionError("login rejected")


def idle(host, port, source, count, seconds):
    def connect():
        s = socket.socket()
        s.setblocking(False)
        s.bind((source, 0))
        try:
            s.connect((host, port))
        except BlockingIOError:
            pass
        return s

    socks = [connect() for _ in range(count)]
    closed = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select(socks, [], [], 0.05)
        for s in ready:
            try:
                data = s.recv(256)
            except OSError:
                data = b""
            if data:
                continue
            s.close()
            socks[socks.index(s)] = connect()
            closed += 1
    print(closed)


def flood(host, port, session, login, seconds):
    p = Peer(host, port)
    p.join(session)
    p.login(login)
    junk = frame(DATA, struct.pack("<I", p.host_id) + b"\xee" * 65531)
    sent = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        p.sock.sendall(junk)
        sent += 1
    print(sent)


def watch(host, port, session, login):
    p = Peer(host, port)
    p.join(session)
    p.login(login)
    p.send(message(3, 1))
    p.send(message(5, 1))
    said = False
    while True:
        if p.next_message() == 7:
            if not said:
                print("streaming", flush=True)
                said = True
            p.send(message(5, 1))


def main(argv):
    mode, host, port = argv[1], argv[2], int(argv[3])
    if mode == "idle":
        idle(host, port, argv[4], int(argv[5]), float(argv[6]))
    elif mode == "flood":
        flood(host, port, argv[4], argv[5], float(argv[6]))
    elif mode == "watch":
        watch(host, port, argv[4], argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
