#!/usr/bin/python3
# A real SMTP server on loopback for the e-mail tests (Debian's python3-aiosmtpd). It writes its
# port to --port-file, each message as a JSON line to --messages, and every AUTH exchange with
# whether the connection was encrypted to --record.
#
# Each message is also read back with Python's own e-mail parser (subject and text as a standard
# reader decodes them, its complaints, the longest line in octets). Recipients with these local
# parts make the server misbehave: "refused" (550 at RCPT), "busy" (451 at RCPT), "reject" (554
# after the data), "drop" (the connection closes after the first line of data), "stall" (the
# answer to the data comes only after 30 s), "lateN" (the answer to the data comes after N
# seconds, then the message is accepted).
import argparse, asyncio, email, email.policy, json, socket, ssl, sys, time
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

def local_parts(envelope):
    return {r.split('@')[0] for r in envelope.rcpt_tos}

def parsed(content):
    msg = email.message_from_bytes(content, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    for _, value in msg.items():
        defects += [type(d).__name__ for d in getattr(value, 'defects', ())]
    return {'subject': str(msg['subject']), 'headers': [k.lower() for k in msg.keys()],
            'text': msg.get_content(), 'defects': defects,
            'longest_line': max(len(l) for l in content.split(b'\r\n'))}

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split('@')[0]
        if local == 'refused':
            return '550 5.1.1 Mailbox unavailable'
        if local == 'busy':
            return '451 4.3.0 Try again later'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if 'reject' in local_parts(envelope):
            return '554 5.6.0 Message refused'
        if 'stall' in local_parts(envelope):
            await asyncio.sleep(30) # then accepts: a client that waits this long would count it sent
        for local in local_parts(envelope):
            if local.startswith('late') and local[4:].replace('.', '', 1).isdigit():
                await asyncio.sleep(float(local[4:]))
        note(a.messages, dict({'from': envelope.mail_from, 'rcpt': envelope.rcpt_tos,
                               'data': envelope.content.decode('utf-8', 'replace')},
                              **parsed(envelope.original_content)))
        return '250 OK'

def authenticator(server, session, envelope, mechanism, auth_data):
    user, _, password = a.auth.partition(':')
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False)

class RecordingSMTP(SMTP):
    async def smtp_DATA(self, arg):
        if 'drop' not in local_parts(self.envelope):
            return await super().smtp_DATA(arg)
        await self.push('354 End data with <CR><LF>.<CR><LF>')
        await self._reader.readuntil(b'\r\n')
        # Forget the transport first, or the session would read the rest of the data as commands.
        transport, self.transport = self.transport, None
        transport.close()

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
