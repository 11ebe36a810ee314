#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the update tests.

Usage: http_server.py ROOT MODE [PORT]. It serves ROOT's files, prints its port on
the first line of its output, and writes every request's headers to
ROOT/requests.log. MODE shapes every file reply:
  len      whole file with Content-Length
  chunked  chunked transfer, no Content-Length
  step     Content-Length, then the file in 4 pieces; piece i+1 is sent only
           after the file ROOT/go<i> appears (the test says when)
  stepchunked  the same in chunked transfer, without Content-Length
  stall    Content-Length, half of the file, then nothing until the client
           goes away
  cut      Content-Length, half of the file, then the connection is closed
  huge     Content-Length 10^15, then zeros until the client goes away
  endless  chunked transfer of zeros that never ends (until the client goes)
It ends by itself after 120 s.
"""
import http.server
import os
import socketserver
import sys
import threading
import time

ROOT, MODE = sys.argv[1], sys.argv[2]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write("GET %s\n%s\n" % (self.path, str(self.headers).strip()))
        path = os.path.normpath(os.path.join(ROOT, self.path.lstrip("/")))
        if not path.startswith(ROOT) or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(path, "rb").read()
        # The version page and the signature always come whole.
        mode = MODE if not path.endswith((".sig", ".html")) else "len"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode in ("huge", "endless"):
            if mode == "huge":
                self.send_header("Content-Length", str(10**15))
            else:
                self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = bytes(65536)
            piece = block if mode == "huge" else b"%x\r\n%s\r\n" % (len(block), block)
            sent = 0
            try:
                # Bounded: 4 GiB at most, whatever the client does.
                while sent < 4 << 30:
                    self.wfile.write(piece)
                    sent += len(block)
            except OSError:
                pass
            with LOG_LOCK, open(os.path.join(ROOT, "sent.log"), "a") as log:
                log.write("%d\n" % sent)
            self.close_connection = True
            return
        if mode == "stepchunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            quarter = (len(data) + 3) // 4
            for i in range(4):
                part = data[i * quarter:(i + 1) * quarter]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                if i < 3:
                    self.wait_for(i)
            self.wfile.write(b"0\r\n\r\n")
            return
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 4096):
                part = data[i:i + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "len":
            self.wfile.write(data)
        elif mode == "step":
            quarter = (len(data) + 3) // 4
            for i in range(4):
                self.wfile.write(data[i * quarter:(i + 1) * quarter])
                self.wfile.flush()
                if i < 3:
                    self.wait_for(i)
        else:
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            if mode == "stall":
                self.connection.settimeout(60)
                try:
                    self.connection.recv(1)  # returns when the client closes
                except OSError:
                    pass
            self.close_connection = True


    def wait_for(self, piece):
        go = os.path.join(ROOT, "go%d" % piece)
        end = time.time() + 60
        while not os.path.exists(go) and time.time() < end:
            time.sleep(0.01)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) > 3 else 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
