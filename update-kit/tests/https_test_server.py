#!/usr/bin/python3
"""HTTPS server for the update client's tests: answers each request path from a routes file.

usage: https_test_server.py CERT KEY ROUTES LOG
Prints the port it listens on (127.0.0.1) and serves until 40 s pass without a request or
after 200 requests. Each route: {"status", "headers", "body" (text, "{base}" standing for the server's address) or "body_hex" or
"repeat": [byte, count], "declare_length" (default true), "piece" (bytes per write),
"stall_after" (bytes, then a 30 s pause), "cut_after" (bytes, then the connection drops),
"pause" (seconds between pieces)}.
"""
import http.server, json, socketserver, ssl, sys, threading, time

cert, key, routes_path, log_path = sys.argv[1:5]
routes = json.load(open(routes_path))
state = {"last": time.time(), "count": 0}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        state["last"] = time.time()
        state["count"] += 1
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        route = routes.get(self.path) or routes.get(self.path.split("?")[0])
        if route is None:
            route = {"status": 404, "body": "missing"}
        if "body_hex" in route:
            body = bytes.fromhex(route["body_hex"])
        elif "repeat" in route:
            body = bytes([route["repeat"][0]]) * route["repeat"][1]
        else:
            body = route.get("body", "").replace("{base}", "https://127.0.0.1:%d" % self.server.server_address[1]).encode()
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        declared = route.get("declare_length", True)
        if declared is True:
            self.send_header("Content-Length", str(len(body)))
        elif isinstance(declared, int) and declared is not False:
            self.send_header("Content-Length", str(declared))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = route.get("piece", 65536)
        limit = route.get("cut_after", route.get("stall_after", len(body)))
        sent = 0
        try:
            while sent < min(limit, len(body)):
                chunk = body[sent:min(sent + piece, limit)]
                self.wfile.write(chunk)
                self.wfile.flush()
                sent += len(chunk)
                if "pause" in route:
                    time.sleep(route["pause"])
            if "stall_after" in route:
                time.sleep(30)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)

def watchdog():
    while time.time() - state["last"] < 40 and state["count"] < 200:
        time.sleep(0.5)
    server.shutdown()

threading.Thread(target=watchdog, daemon=True).start()
server.serve_forever()
