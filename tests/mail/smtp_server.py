#!/usr/bin/python3
# A real SMTP server on loopback for the e-mail tests (Debian's python3-aiosmtpd). It writes its
# port to --port-file, each message as a JSON line to --messages, and every AUTH exchange with
# whether the connection was encrypted to --record.
import argparse, asyncio, json, socket, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

ap = argparse.ArgumentParser()
ap.add_argument('--mode', choices=['plain', 'starttls', 'tls'], default='plain')
ap.add_argument('--cert'); ap.add_argument('--key')
ap.add_argument('--auth', default='')          # user:password; empty: no authentication offered
ap.add_argument('--port-file', required=True)
ap.add_argument('--messages', required=True)
ap.add_argument('--record', required=True)
a = ap.parse_args()

def note(path, obj):
    with open(path, 'a') as f:
        f.write(json.dumps(obj) + '\n')

class Handler:
    async def handle_DATA(self, server, session, envelope):
        note(a.messages, {'from': envelope.mail_from, 'rcpt': envelope.rcpt_tos,
                          'data': envelope.content.decode('utf-8', 'replace')})
        return '250 OK'

def authenticator(server, session, envelope, mechanism, auth_data):
    user, _, password = a.auth.partition(':')
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)

class RecordingSMTP(SMTP):
    async def smtp_AUTH(self, arg):
        note(a.record, {'line': 'AUTH ' + (arg or ''), 'tls': self._tls_protocol is not None or a.mode == 'tls'})
        return await super().smtp_AUTH(arg)
    async def challenge_auth(self, challenge, encode_to_b64=True, log_client_response=False):
        r = await super().challenge_auth(challenge, encode_to_b64, log_client_response)
        note(a.record, {'line': repr(r), 'tls': self._tls_protocol is not None or a.mode == 'tls'})
        return r

ctx = None
if a.cert:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)

class C(Controller):
    def factory(self):
        kw = dict(auth_require_tls=False)
        if a.auth:
            kw['authenticator'] = authenticator
        if a.mode == 'starttls':
            kw['tls_context'] = ctx
        return RecordingSMTP(self.handler, **kw)

s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()
kw = {'ssl_context': ctx} if a.mode == 'tls' else {}
c = C(Handler(), hostname='127.0.0.1', port=port, ready_timeout=10, **kw)
c.start()
with open(a.port_file + '.tmp', 'w') as f:
    f.write(str(port))
import os; os.rename(a.port_file + '.tmp', a.port_file)
try:
    while True:
        time.sleep(3600)
except KeyboardInterrupt:
    pass
