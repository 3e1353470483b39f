"""A small HTTP server on the loopback for the HTTP tests: prints its port on
its first line, then answers until it is stopped.

  POST /echo      the method, the request's headers but Host and
                  Content-Length (one "Name: value" line each, as they came),
                  then "body: " and the body
  GET /dup        two X-Dup headers, and "X-Tight:value" written without a
                  blank after its colon
  GET /redirect   a 302 to /dup
  GET /loop       a 302 to itself
  GET /drip       a body of a million bytes announced, sent two bytes a second
  GET /endless    a body without a length that never ends
  GET /short      a body of 100 bytes announced, 10 sent, then the close
  GET /badchunk   a chunked body whose chunk size is not hexadecimal
  GET /badstatus  a status line that is not HTTP
  anything else   404 with the body "not here"

Each request has a thread of its own, so that a slow answer holds up no
other.
"""
import http.server
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/dup":
            self.send_response(200)
            self.send_header("X-Dup", "one")
            self.send_header("X-Dup", "two")
            self._headers_buffer.append(b"X-Tight:value\r\n")
            self.send_header("Content-Length", "3")
            self.end_headers()
            self.wfile.write(b"dup")
        elif self.path == "/redirect":
            self.answer(302, b"moved", [("Location", "/dup")])
        elif self.path == "/loop":
            self.answer(302, b"again", [("Location", "/loop")])
        elif self.path in ("/drip", "/short"):
            self.send_response(200)
            self.send_header("Content-Length", "1000000" if self.path == "/drip" else "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            while self.path == "/drip":
                time.sleep(0.5)
                self.wfile.write(b"x")
                self.wfile.flush()
            self.close_connection = True
        elif self.path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"z" * (1 << 20)
            while True:
                self.wfile.write(chunk)
        elif self.path == "/badchunk":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"zz\r\nhello\r\n0\r\n\r\n")
            self.close_connection = True
        elif self.path == "/badstatus":
            self.wfile.write(b"NOT-HTTP 200 OK\r\nContent-Length: 2\r\n\r\nok")
            self.close_connection = True
        else:
            self.answer(404, b"not here")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path != "/echo":
            self.answer(404, b"not here")
            return
        lines = [self.command]
        for name, value in self.headers.items():
            if name.lower() not in ("host", "content-length"):
                lines.append(name + ": " + value)
        text = "\n".join(lines).encode() + b"\nbody: " + body
        self.answer(200, text)

    do_PUT = do_POST


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
