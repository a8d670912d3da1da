#!/usr/bin/env python3
"""web/serve.py DIR PORT   serves the built page in DIR on 127.0.0.1:PORT (./run web).

Static files only, as any host would serve them. A port that is taken, or one that may not
be used, is said in one German line and ends with exit 1; Ctrl-C ends the server quietly.
"""
import errno
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # The types the page's files need: WebAssembly compiles as it streams in only when it
    # comes as application/wasm.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json',
        '.js': 'text/javascript',
        '.woff': 'font/woff',
    })

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) != 3:
        print('Aufruf: web/serve.py ORDNER PORT', file=sys.stderr)
        return 2
    directory, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=directory)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print(f'Port {port} ist schon belegt; einen anderen wählen: ./run web PORT',
                  file=sys.stderr)
        elif e.errno == errno.EACCES:
            print(f'Port {port} darf nicht benutzt werden; einen anderen wählen: ./run web PORT',
                  file=sys.stderr)
        else:
            print(f'Der Server startet nicht auf Port {port}: {e.strerror}', file=sys.stderr)
        return 1
    print(f'Die Programme im Browser: http://127.0.0.1:{port}/   (Strg-C beendet den Server)',
          file=sys.stderr)
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
