#!/usr/bin/python3
"""A scripted HTTP server on 127.0.0.1 for tests.

Usage: mock_http.py PORT_FILE SCRIPT_FILE REQUESTS_FILE [CERTIFICATE_FILE KEY_FILE]

With a certificate (PEM, its chain after it) and its key, it speaks HTTPS only.

The script file (JSON, re-read on every request) maps a path to a response or to a list of
responses used in turn (the last one repeats). A response is an object with:
  status (int, 200), body (text), body_file (path, instead of body), headers (object),
  delay_ms (wait before answering), truncate_after (send the full Content-Length but close after
  this many body bytes), chunk_bytes + chunk_delay_ms (send the body slowly), no_response (close
  the connection without answering), ranges (answer a "Range: bytes=N-" request with 206 and
  the rest of the body), no_length (send no Content-Length; the body ends when the connection
  closes).
Every request is appended to the requests file as one JSON line: method, path, headers, body.
"""
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, script_file, requests_file = sys.argv[1:4]
tls_files = sys.argv[4:6]
lock = threading.Lock()
served = {}


def next_response(path):
    try:
        with open(script_file, encoding="utf-8") as f:
            script = json.load(f)
    except (OSError, ValueError):
        script = {}
    entry = script.get(path)
    if entry is None:
        return {"status": 404, "body": "not found"}
    if isinstance(entry, list):
        with lock:
            index = served.get(path, 0)
            served[path] = index + 1
        return entry[min(index, len(entry) - 1)]
    return entry


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        with lock, open(requests_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        response = next_response(self.path)
        time.sleep(response.get("delay_ms", 0) / 1000.0)
        if response.get("no_response"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "body_file" in response:
            with open(response["body_file"], "rb") as f:
                payload = f.read()
        else:
            payload = response.get("body", "").encode("utf-8")
        status = response.get("status", 200)
        headers = dict(response.get("headers", {}))
        asked = self.headers.get("Range", "")
        if response.get("ranges") and asked.startswith("bytes=") and asked.endswith("-"):
            start = int(asked[len("bytes="):-1])
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(payload) - 1, len(payload))
            payload = payload[start:]
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if response.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command == "HEAD":
            return
        cut = response.get("truncate_after")
        if cut is not None:
            payload = payload[:cut]
        chunk = response.get("chunk_bytes")
        try:
            if chunk:
                for i in range(0, len(payload), chunk):
                    self.wfile.write(payload[i:i + chunk])
                    self.wfile.flush()
                    time.sleep(response.get("chunk_delay_ms", 0) / 1000.0)
            else:
                self.wfile.write(payload)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            return
        if cut is not None:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate, or went away


server = Server(("127.0.0.1", 0), Handler)
if tls_files:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*tls_files)
    # The handshake runs on the connection's own thread, at its first read.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
