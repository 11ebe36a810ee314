#!/usr/bin/env python3
"""A local SMTP server for the e-mail tests (aiosmtpd on 127.0.0.1).

Prints its port on the first line of stdout, then stores every message it
receives in the output folder: N.eml (as received), N.info (key=value lines),
N.body (the text part, decoded) and N.att (the attachment, decoded).

--auth USER:PASS   require AUTH LOGIN with these credentials
--tls CERT KEY     offer STARTTLS with this certificate
--stall            accept connections and never say a word
--refuse-starttls  a server of its own (no aiosmtpd): offers STARTTLS and
                   answers 454 to it, then says yes to whatever follows
--slow SECONDS     a server of its own that says yes to everything, each
                   reply SECONDS late
  Both write every line they receive to OUT/lines.log and the time (epoch
  seconds) of every connection to OUT/connections.log; a message taken
  counts as N.info with its envelope.
--port N           listen on port N (0: any free port)
"""
import argparse
import asyncio
import email
import email.header
import email.policy
import os
import socket
import sys


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--auth")
    p.add_argument("--tls", nargs=2)
    p.add_argument("--stall", action="store_true")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--refuse-starttls", action="store_true")
    p.add_argument("--slow", type=float, default=None)
    return p.parse_args()


async def own_server(args):
    """A scripted SMTP server: the hostile cases aiosmtpd will not play."""
    import time
    count = [0]
    delay = args.slow or 0.0

    def note(name, text):
        with open(os.path.join(args.out, name), "a") as f:
            f.write(text + "\n")

    async def client(reader, writer):
        note("connections.log", "%.3f" % time.time())

        async def say(text):
            await asyncio.sleep(delay)
            writer.write(text.encode() + b"\r\n")
            await writer.drain()

        try:
            await say("220 localhost ESMTP")
            mail_from, rcpt, data, auth_step = "", [], None, 0
            while True:
                raw = await asyncio.wait_for(reader.readline(), 120)
                if not raw:
                    break
                line = raw.decode("latin-1").rstrip("\r\n")
                note("lines.log", line)
                if data is not None:
                    if line == ".":
                        count[0] += 1
                        tmp = os.path.join(args.out, "%d.info.tmp" % count[0])
                        with open(tmp, "w") as f:
                            f.write("mail_from=%s\nrcpt=%s\ntls=0\n" % (mail_from, ",".join(rcpt)))
                        os.rename(tmp, os.path.join(args.out, "%d.info" % count[0]))
                        data = None
                        await say("250 OK")
                    continue
                if auth_step:  # the user name, then the password
                    auth_step = auth_step + 1 if auth_step < 2 else 0
                    await say("334 UGFzc3dvcmQ6" if auth_step else "235 OK")
                    continue
                verb = line.split(" ", 1)[0].upper()
                if verb == "EHLO":
                    offer = ["250-localhost"]
                    if args.refuse_starttls:
                        offer.append("250-STARTTLS")
                    await say("\r\n".join(offer + ["250-AUTH LOGIN PLAIN", "250 8BITMIME"]))
                elif verb == "STARTTLS":
                    await say("454 4.7.0 TLS not available")
                elif verb == "AUTH":
                    auth_step = 1
                    await say("334 VXNlcm5hbWU6")
                elif verb == "MAIL":
                    mail_from = line.partition(":")[2].strip(" <>")
                    await say("250 OK")
                elif verb == "RCPT":
                    rcpt.append(line.partition(":")[2].strip(" <>"))
                    await say("250 OK")
                elif verb == "DATA":
                    data = []
                    await say("354 go ahead")
                elif verb == "QUIT":
                    await say("221 bye")
                    break
                else:
                    await say("250 OK")
        except (OSError, asyncio.TimeoutError, ConnectionError):
            pass
        finally:
            writer.close()

    server = await asyncio.start_server(client, "127.0.0.1", args.port)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


def store(out, n, envelope, session, server_tls):
    raw = envelope.original_content or envelope.content
    with open(os.path.join(out, f"{n}.eml"), "wb") as f:
        f.write(raw)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    info = {
        "mail_from": envelope.mail_from,
        "rcpt": ",".join(envelope.rcpt_tos),
        "tls": "1" if session.ssl else "0",
        "login": session.auth_data.decode() if session.authenticated else "",
        "mechanism": getattr(session, "mechanism", ""),
        "from": str(msg["From"]),
        "to": str(msg["To"]),
        "subject": str(msg["Subject"]),
        "content_type": msg.get_content_type(),
    }
    parts = [p for p in msg.walk() if not p.is_multipart()]
    info["parts"] = str(len(parts))
    for part in parts:
        if part.get_content_maintype() == "text":
            info["charset"] = part.get_content_charset() or ""
            with open(os.path.join(out, f"{n}.body"), "wb") as f:
                f.write(part.get_content().encode("utf-8"))
        else:
            info["att_type"] = part.get_content_type()
            info["att_name"] = part.get_filename() or ""
            info["att_disposition"] = part.get_content_disposition() or ""
            with open(os.path.join(out, f"{n}.att"), "wb") as f:
                f.write(part.get_payload(decode=True))
    tmp = os.path.join(out, f"{n}.info.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        for k, v in info.items():
            f.write(f"{k}={v}\n")
    os.rename(tmp, os.path.join(out, f"{n}.info"))


async def main():
    args = parse()
    loop = asyncio.get_running_loop()
    if args.refuse_starttls or args.slow is not None:
        await own_server(args)
        return
    if args.stall:
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(8)
        print(sock.getsockname()[1], flush=True)
        held = []
        while True:
            conn, _ = await loop.sock_accept(sock)
            held.append(conn)

    from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
    import ssl

    count = [0]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            store(args.out, count[0], envelope, session, server)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not args.auth or not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        user, password = args.auth.split(":", 1)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        session.mechanism = mechanism
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login)

    kwargs = {}
    if args.auth:
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=bool(args.tls))
    if args.tls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
        kwargs.update(tls_context=ctx, require_starttls=True)
    handler = Handler()
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="localhost", **kwargs), "127.0.0.1", args.port)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
