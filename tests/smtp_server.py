#!/usr/bin/python3
"""A local SMTP server for the mail tests and the benchmark.

Listens on 127.0.0.1 or --host (a free port, printed as "PORT n"), asks for AUTH when a user is
given (also without TLS), offers STARTTLS with a self-signed certificate with --tls, greets a
connection only after --greeting-delay seconds, and writes
each message it accepts into OUTDIR as NNNNNN.json: envelope sender and recipients, the login
used, and the message decoded (subject, sender name, charset, HTML body, attachments). Runs
until its standard input closes.
"""
import argparse, asyncio, base64, email, json, logging, os, socket, ssl, subprocess, sys, warnings
from email import policy
from email.header import decode_header, make_header
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

def free_port(host):
    s = socket.socket()
    s.bind((host, 0))
    port = s.getsockname()[1]
    s.close()
    return port

def decoded(text):
    if text is None:
        return None
    text = str(text)
    if "=?" in text:
        return str(make_header(decode_header(text)))
    return text

def summary(raw, envelope, login):
    msg = email.message_from_bytes(raw, policy=policy.default)
    out = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login,
           "subject": str(msg["subject"]), "from": str(msg["from"]),
           "from_name": msg["from"].addresses[0].display_name if msg["from"] else "",
           "to": str(msg["to"]), "charset": None, "html": None, "attachments": []}
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            out["attachments"].append({"filename": decoded(part.get_filename()),
                                       "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii")})
        elif part.get_content_type() == "text/html":
            out["charset"] = part.get_content_charset()
            out["html"] = part.get_content()
    return out

class Handler:
    """Recipients whose address starts with "refuse" are refused at RCPT (550), with "later"
    at the end of DATA (451), with "drop" by closing the connection instead of answering DATA;
    none of these is recorded."""

    def __init__(self, outdir, delay):
        self.outdir, self.delay, self.count = outdir, delay, 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        first = envelope.rcpt_tos[0] if envelope.rcpt_tos else ""
        if first.startswith("later"):
            return "451 4.3.0 Mailbox busy, try again later"
        if first.startswith("drop"):
            server.transport.close()
            return "250 never heard"
        self.count += 1
        login = session.auth_data.decode() if isinstance(session.auth_data, bytes) else None
        try:
            data = summary(envelope.original_content or envelope.content, envelope, login)
        except Exception as e:  # a message the parser cannot read is still recorded
            data = {"error": repr(e), "rcpt_tos": envelope.rcpt_tos, "mail_from": envelope.mail_from, "login": login}
        path = os.path.join(self.outdir, "%06d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        if self.delay:
            await asyncio.sleep(self.delay)
        return "250 Message accepted for delivery"

def main():
    warnings.filterwarnings("ignore")
    logging.disable(logging.CRITICAL)
    p = argparse.ArgumentParser()
    p.add_argument("--outdir", required=True)
    p.add_argument("--user", action="append", default=[], help="LOGIN:PASSWORD accepted (repeatable)")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--delay", type=float, default=0.0, help="seconds before the reply to DATA (large: never)")
    p.add_argument("--tls", action="store_true", help="offer STARTTLS with a self-signed certificate")
    p.add_argument("--greeting-delay", type=float, default=0.0, help="seconds before the greeting of a connection")
    a = p.parse_args()
    users = {}
    for u in a.user:
        login, _, pw = u.partition(":")
        users[login.encode()] = pw.encode()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = users.get(auth_data.login) == auth_data.password
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)

    port = free_port(a.host)
    kw = {}
    if users:
        kw = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if a.tls:
        cert, key = os.path.join(a.outdir, "cert.pem"), os.path.join(a.outdir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=tkw-test",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert, key)
        kw["tls_context"] = ctx
    greeting = {"delay": 0.0}

    class SlowGreeting(SMTP):
        """Holds the first reply of a connection, its greeting, for the delay."""
        greeted = False

        async def push(self, status):
            if not self.greeted:
                self.greeted = True
                if greeting["delay"]:
                    await asyncio.sleep(greeting["delay"])
            await super().push(status)

    class SlowController(Controller):
        def factory(self):
            return SlowGreeting(self.handler, **self.SMTP_kwargs)

    ctl = SlowController(Handler(a.outdir, a.delay), hostname=a.host, port=port, **kw)
    ctl.start()
    # The controller's own check that the server is up is greeted at once.
    greeting["delay"] = a.greeting_delay
    print("PORT %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        ctl.stop()

if __name__ == "__main__":
    main()
