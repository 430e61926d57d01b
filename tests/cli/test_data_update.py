#!/usr/bin/python3
"""velkar data update against a server on the loopback address.

The server hands out fixture files (a real finals2000A file of the IERS
Rapid Service and the repository's leap-seconds.list with a distant
expiry) and the faults a download can meet: a 404, half a file under a
Content-Length that promises the whole, a server that never answers, and
a garbled file.  Each fault must leave the files already in place as they
were, say why and end with status 1; a good download must be taken up by
the next command.

Usage: test_data_update.py PATH_TO_VELKAR SOURCE_DIR
"""

import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

VELKAR, SOURCE = sys.argv[1], sys.argv[2]
FINALS = open(os.path.join(SOURCE, 'tests/data/finals2000A_2016-04-30.txt'), 'rb').read()


def leap_table(expiry_ntp):
    """The repository's table with its expiry replaced (and its hash line
    dropped: it would no longer match)."""
    out = []
    for line in open(os.path.join(SOURCE, 'data/leap-seconds.list')):
        if line.startswith('#h'):
            continue
        out.append('#@\t%d\n' % expiry_ntp if line.startswith('#@') else line)
    return ''.join(out).encode()


LEAP_2100 = leap_table(6311433600)     # 2100-01-01
LEAP_EXPIRED = leap_table(3991593600)  # 2026-06-28
SILENT = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, body, length=None):
        self.send_response(200)
        self.send_header('Content-Length', str(length or len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == '/finals2000A.all':
            self.send_body(FINALS)
        elif path == '/leap-seconds.list':
            self.send_body(LEAP_2100)
        elif path == '/expired.list':
            self.send_body(LEAP_EXPIRED)
        elif path == '/half':
            self.send_body(FINALS[:len(FINALS) // 2], length=len(FINALS))
        elif path == '/garbled':
            self.send_body(b'<html><body>Service unavailable</body></html>\n' * 40)
        elif path == '/silent':
            SILENT.wait(30)  # until the test ends
        else:
            self.send_error(404)


def velkar(args, env):
    t0 = time.monotonic()
    r = subprocess.run([VELKAR] + args, env=env, capture_output=True, text=True, timeout=60)
    return r, time.monotonic() - t0


FAILURES = []


def check(cond, what, r=None):
    if not cond:
        FAILURES.append(what + ('' if r is None else ': status %d, stderr %r' % (r.returncode, r.stderr)))


def main():
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = 'http://127.0.0.1:%d' % server.server_address[1]
    home = tempfile.mkdtemp(prefix='velkar-data-update-')
    env = {k: v for k, v in os.environ.items()
           if k not in ('VELKAR_EOP', 'VELKAR_LEAP_SECONDS', 'VELKAR_EOP_URL',
                        'VELKAR_LEAP_SECONDS_URL')}
    env['XDG_DATA_HOME'] = home
    folder = os.path.join(home, 'velkar')
    eop_file, leap_file = (os.path.join(folder, n) for n in ('finals2000A.all', 'leap-seconds.list'))

    def update(eop, leap, *extra):
        return velkar(['data', 'update', '--url-eop', base + eop, '--url-leap-seconds', base + leap]
                      + list(extra), env)

    # Success: both files written, and taken up by the next command.
    r, _ = update('/finals2000A.all', '/leap-seconds.list')
    check(r.returncode == 0, 'a good update succeeds', r)
    check(open(eop_file, 'rb').read() == FINALS, 'finals2000A.all is written as served')
    check(open(leap_file, 'rb').read() == LEAP_2100, 'leap-seconds.list is written as served')
    r, _ = velkar(['time', '--date', '2026-12-22', '--format', 'json'], env)
    src = json.loads(r.stdout)['sources']['leap_seconds'] if r.returncode == 0 else ''
    check(leap_file in src and '2100-01-01' in src, 'velkar time takes the fresher table: ' + src)
    r, _ = velkar(['data', 'status', '--format', 'json'], env)
    tables = json.loads(r.stdout)['tables']
    in_use = [t for t in tables if t['in_use'] and t['kind'] == 'leap_seconds']
    check(len(in_use) == 1 and in_use[0]['path'] == leap_file, 'data status marks the user table')
    check(any(t['path'] == eop_file and t['last_day'] == '2016-07-30' for t in tables),
          'data status lists the downloaded finals2000A.all with its span')

    # Faults: each leaves both files as they were, says why, status 1.
    faults = [
        ('/missing', '/leap-seconds.list', ['HTTP 404'], []),
        ('/half', '/leap-seconds.list', ['cut short'], []),
        ('/garbled', '/leap-seconds.list', ['not a sound finals2000A.all'], []),
        ('/finals2000A.all', '/expired.list', ['expired', '2026-06-28'], []),
        ('/silent', '/silent', ['in time'], ['--timeout', '2', '--connect-timeout', '1']),
    ]
    for eop, leap, words, extra in faults:
        r, took = update(eop, leap, *extra)
        check(r.returncode == 1, eop + leap + ': status 1', r)
        for w in words:
            check(w in r.stderr, '%s%s: the message says %r' % (eop, leap, w), r)
        check(open(eop_file, 'rb').read() == FINALS, eop + ': the old finals2000A.all stays')
        check(open(leap_file, 'rb').read() == LEAP_2100, leap + ': the old leap table stays')
        check(sorted(os.listdir(folder)) == ['finals2000A.all', 'leap-seconds.list'],
              eop + ': no temporary file is left behind')
        if eop == '/silent':
            check(took < 15, 'a silent server is given up after the timeouts (took %.1f s)' % took)

    # No loadable libcurl (an empty file found first under its name): the
    # update says so and keeps the files; the other commands never load it.
    nocurl = os.path.join(home, 'nocurl')
    os.mkdir(nocurl)
    open(os.path.join(nocurl, 'libcurl.so.4'), 'wb').close()
    env_nocurl = dict(env, LD_LIBRARY_PATH=nocurl + os.pathsep + env.get('LD_LIBRARY_PATH', ''))
    r, _ = velkar(['data', 'update', '--url-eop', base + '/finals2000A.all',
                   '--url-leap-seconds', base + '/leap-seconds.list'], env_nocurl)
    check(r.returncode == 1 and 'libcurl.so.4' in r.stderr, 'no libcurl: the update fails', r)
    check(open(eop_file, 'rb').read() == FINALS, 'no libcurl: the old finals2000A.all stays')
    r, _ = velkar(['time', '--date', '2026-12-22'], env_nocurl)
    check(r.returncode == 0, 'no libcurl: the other commands work', r)

    # Unreachable (nothing listens): the same, and every other command works.
    server.shutdown()
    server.server_close()
    SILENT.set()
    r, _ = update('/finals2000A.all', '/leap-seconds.list', '--connect-timeout', '2',
                  '--timeout', '5')
    check(r.returncode == 1 and '127.0.0.1' in r.stderr, 'an unreachable server fails', r)
    r, _ = velkar(['data', 'status'], env)
    check(r.returncode == 0 and leap_file in r.stdout, 'status works offline', r)
    r, _ = velkar(['planet', 'mars', '--date', '2026-12-22'], env)
    check(r.returncode == 0, 'places work offline', r)

    for f in FAILURES:
        print('FAIL:', f)
    subprocess.run(['rm', '-rf', home])
    return 1 if FAILURES else 0


if __name__ == '__main__':
    sys.exit(main())
