#!/ usr / bin / python3
"""A test FTP server on 127.0.0.1 (pyftpdlib): prints "PORT <n>" once it
listens. It can speak explicit TLS, cut or stall an upload, or be a listener
that never answers. Every command but PASS goes to the command log."""
import argparse
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

a = argparse.ArgumentParser()
a.add_argument("--root")
a.add_argument("--user", default="kamera")
a.add_argument("--password", default="haslo")
a.add_argument("--log")
a.add_argument("--tls-cert")
a.add_argument("--tls-required", action="store_true")
a.add_argument("--cut-suffix", default="")
a.add_argument("--cut-after", type=int, default=0)
a.add_argument("--stall-after", type=int, default=0)
a.add_argument("--silent", action="store_true", help="accept and never answer")
a.add_argument("--home", default="", help="the login folder, when not the root")
a.add_argument("--refuse-stor", action="store_true", help="refuse uploads, echoing the password")
args = a.parse_args()

if args.silent:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    print("PORT", s.getsockname()[1], flush=True)
    held = []
    while True:
        c, _ = s.accept()
        held.append(c)

cuts = {"done": False}


def dtp_class(base):
    class Dtp(base):
        def readable(self):
            if args.stall_after and self.receive and self.tot_bytes_received >= args.stall_after:
                return False
            return super().readable()

        def handle_read(self):
            super().handle_read()
            name = getattr(self.file_obj, "name", "") or ""
            if (args.cut_after and not cuts["done"] and name.endswith(args.cut_suffix)
                    and self.tot_bytes_received >= args.cut_after):
                cuts["done"] = True
                self.transfer_finished = False
                self._resp = ("426 Connection cut by the test.", lambda *_: None)
                self.close()

        if base is DTPHandler:
            handle_read_event = handle_read  # the base binds its own
    return Dtp


base = TLS_FTPHandler if args.tls_cert else FTPHandler


class Handler(base):
    def ftp_STOR(self, file, mode="w"):
        if args.refuse_stor:
            self.respond("553 Refused for " + args.user + "/" + args.password + ".")
            return
        return super().ftp_STOR(file, mode)

    def on_login(self, username):
        if args.home:
            self.fs.cwd = args.home

    def pre_process_command(self, line, cmd, arg):
        if args.log and cmd != "PASS":
            with open(args.log, "a") as f:
                f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)


dtp = TLS_DTPHandler if args.tls_cert else DTPHandler
Handler.dtp_handler = dtp_class(dtp) if (args.cut_after or args.stall_after) else dtp
if args.tls_cert:
    from OpenSSL import SSL
#A session id context lets clients resume the control connection's TLS
#session on the data connection, as libcurl does.
    ctx = SSL.Context(SSL.TLS_SERVER_METHOD)
    ctx.use_certificate_chain_file(args.tls_cert)
    ctx.use_privatekey_file(args.tls_cert)
    ctx.set_session_id(b"wk-test-ftp")
    Handler.ssl_context = ctx
    Handler.certfile = args.tls_cert
    Handler.tls_control_required = args.tls_required
    Handler.tls_data_required = args.tls_required
auth = DummyAuthorizer()
auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
Handler.authorizer = auth
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.socket.getsockname()[1], flush=True)
server.serve_forever()
