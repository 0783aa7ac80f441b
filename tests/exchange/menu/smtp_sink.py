"""A local SMTP sink for the invitation tests (Debian's python3-aiosmtpd).

Usage: smtp_sink.py <folder> <user> <password> [--hold]
Listens on 127.0.0.1 on a free port, prints the port on the first line of
stdout, accepts LOGIN/PLAIN for the one user without TLS, refuses recipients
whose local part is "refused", and saves every message as <n>.eml with the
envelope in <n>.json. Every connection is counted in connections.txt.
With --hold, each message is held once its data has arrived, before it is
saved and answered: the sink prints "held" on a line of its own and waits
for a line on stdin (or its end) to go on.
"""
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, user, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
hold = sys.argv[4:] == ["--hold"]
count = 0
connections = 0
releases = None  # one per line read from stdin, when holding
stdin_ended = False


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    return AuthResult(success=ok)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].lower() == "refused":
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        if hold and not stdin_ended:
            print("held", flush=True)
            await releases.acquire()
            if stdin_ended:
                releases.release()  # the next one held, if any, goes on too
        count += 1
        base = os.path.join(folder, str(count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        return "250 Message accepted"


class CountingSMTP(SMTP):
    def connection_made(self, transport):
        global connections
        connections += 1
        with open(os.path.join(folder, "connections.txt"), "w") as f:
            f.write(str(connections))
        super().connection_made(transport)


def read_release():
    global stdin_ended
    data = os.read(sys.stdin.fileno(), 4096)
    for _ in range(data.count(b"\n")):
        releases.release()
    if not data:  # stdin ended: nothing is held any longer
        asyncio.get_running_loop().remove_reader(sys.stdin.fileno())
        stdin_ended = True
        releases.release()


async def main():
    global releases
    loop = asyncio.get_running_loop()
    if hold:
        releases = asyncio.Semaphore(0)
        loop.add_reader(sys.stdin.fileno(), read_release)
    server = await loop.create_server(
        lambda: CountingSMTP(Handler(), authenticator=authenticator, auth_require_tls=False,
                             auth_required=True, enable_SMTPUTF8=True),
        "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
