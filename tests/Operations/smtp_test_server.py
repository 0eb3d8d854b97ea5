"""A local SMTP server for the failure-mail tests (Debian's python3-aiosmtpd).

Usage: smtp_test_server.py MAILDIR USER PASSWORD [CERT KEY]

With CERT and KEY the server offers STARTTLS, requires it before anything
else and requires AUTH (over TLS) with USER and PASSWORD; without them it
offers neither. Each message received is written to MAILDIR as
<n>.txt as Python's mail parser reads it: "MAIL FROM: ", one "RCPT TO: "
per recipient, the decoded "Subject: " and "To: " headers, a line "--" and
the decoded body. Prints
"PORT <n>" once it listens on 127.0.0.1 and runs until its standard input
closes.
"""
import email
import email.policy
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Saver:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        message = email.message_from_bytes(envelope.original_content,
                                           policy=email.policy.default)
        text = "MAIL FROM: %s\n" % envelope.mail_from
        for rcpt in envelope.rcpt_tos:
            text += "RCPT TO: %s\n" % rcpt
        text += "Subject: %s\nTo: %s\n--\n" % (message["Subject"], message["To"])
        text += message.get_content()
        path = os.path.join(self.folder, "%d.txt" % self.count)
        with open(path + ".part", "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.rename(path + ".part", path)
        return "250 OK"


def main():
    folder, user, password = sys.argv[1:4]
    kwargs = {}
    if len(sys.argv) > 5:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])

        def check(server, session, envelope, mechanism, auth_data):
            ok = (auth_data.login.decode("utf-8") == user and
                  auth_data.password.decode("utf-8") == password)
            # Not "handled": the server answers 535 itself.
            return AuthResult(success=ok, handled=False)

        kwargs = dict(tls_context=context, require_starttls=True,
                      authenticator=check, auth_required=True,
                      auth_require_tls=True)
    port = free_port()
    controller = Controller(Saver(folder), hostname="127.0.0.1", port=port,
                            server_hostname="localhost", **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


main()
