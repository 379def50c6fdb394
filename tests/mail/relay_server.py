#!/usr/bin/python3
# An HTTPS stand-in for the mail relay on loopback. GET of the blocklist path serves --blocklist;
# each POST to the relay path is written as a JSON line to --requests and answered with the next
# of --answers (comma-separated: succ, nosucc, html, 500; the last one repeats).
import argparse, http.server, json, os, ssl, time, urllib.parse

ap = argparse.ArgumentParser()
ap.add_argument('--cert'); ap.add_argument('--key')
ap.add_argument('--blocklist', default='')
ap.add_argument('--answers', default='succ')
ap.add_argument('--port-file', required=True)
ap.add_argument('--requests', required=True)
a = ap.parse_args()
answers = a.answers.split(',')
count = [0]

class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def reply(self, status, body, ctype='text/plain'):
        data = body.encode()
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        if self.path == '/vigilon/mailblocklist.txt' and a.blocklist:
            self.reply(200, open(a.blocklist).read())
        else:
            self.reply(404, 'not found')
    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        fields = dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))
        with open(a.requests, 'a') as f:
            f.write(json.dumps({'path': self.path, 'type': self.headers.get('Content-Type'),
                                'raw': raw, 'fields': fields}) + '\n')
        answer = answers[min(count[0], len(answers) - 1)]
        count[0] += 1
        if answer == 'succ':
            self.reply(200, 'SUCC')
        elif answer == 'nosucc':
            self.reply(200, 'FAILED')
        elif answer == 'html':
            self.reply(200, '<html><body>Service Unavailable</body></html>', 'text/html')
        else:
            self.reply(500, 'error')

srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(a.cert, a.key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
with open(a.port_file + '.tmp', 'w') as f:
    f.write(str(srv.server_address[1]))
os.rename(a.port_file + '.tmp', a.port_file)
srv.serve_forever()
