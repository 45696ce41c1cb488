#!/usr/bin/env python3
"""A tile server on 127.0.0.1 for the tests: serves the tiles of an MBTiles
file made in the test as an XYZ server does, and tells what it was asked.

    tile_server.py FILE.mbtiles [SECONDS]

Prints its port on the first line of standard output, then serves until
SECONDS (default 120) have passed, and stops by itself.

  /tiles/Z/X/Y.png      the tile, rows counted from the north; 404 where the
                        file has none
  /status/CODE/Z/X/Y.png  answers with the HTTP status CODE
  /log                  what was asked so far, as JSON: the number of tile
                        requests, the most that were open at once, the
                        user agents seen
"""

import json
import sqlite3
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DELAY = 0.02  # each tile takes this long, so that requests overlap

state = {"requests": 0, "open": 0, "most_open": 0, "agents": []}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", kind="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts == ["log"]:
            with lock:
                body = json.dumps(state).encode()
            return self.answer(200, body, "application/json")
        with lock:
            state["requests"] += 1
            state["open"] += 1
            state["most_open"] = max(state["most_open"], state["open"])
            agent = self.headers.get("User-Agent", "")
            if agent not in state["agents"]:
                state["agents"].append(agent)
        # A request counts as open until its answer starts: a client that
        # keeps to its connections asks again only once it has an answer.
        code, body, kind = 400, b"bad request", "text/plain"
        try:
            time.sleep(DELAY)
            if len(parts) == 5 and parts[0] == "status":
                code, body = int(parts[1]), b"refused by the test server"
            elif len(parts) == 4 and parts[0] == "tiles" and parts[3].endswith(".png"):
                z, x, y = int(parts[1]), int(parts[2]), int(parts[3][:-4])
                row = (1 << z) - 1 - y
                db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
                try:
                    found = db.execute(
                        "SELECT tile_data FROM tiles WHERE zoom_level=? AND tile_column=? AND tile_row=?",
                        (z, x, row)).fetchone()
                finally:
                    db.close()
                if found is None:
                    code, body = 404, b"no such tile"
                else:
                    code, body, kind = 200, bytes(found[0]), "image/png"
        finally:
            with lock:
                state["open"] -= 1
        self.answer(code, body, kind)


def main():
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Timer(seconds, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
