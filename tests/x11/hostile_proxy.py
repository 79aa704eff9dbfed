#!/usr/bin/env python3
"""An X11 proxy that lies: it stands between a client and a real X server
(the one $DISPLAY names), follows the protocol far enough to know which
request each reply answers, and rewrites, truncates, stalls or cuts the
replies of one kind. It also counts round trips and requests, and can add
a delay each way.

  hostile_proxy.py [--mangle RULE] [--delay-ms D] [--stats FILE] [--upstream :M]

The server is the local display :M (default $DISPLAY). Prints "display :N" once it listens (TCP, 127.0.0.1:6000+N), then serves
connections until killed. RULE is KIND:OPCODE:ACTION, where KIND is core
or randr (OPCODE is then RandR's minor opcode) and ACTION one of
  u8@OFF=V, u16@OFF=V, u32@OFF=V   overwrite a field of every such reply
  length=L                         claim L units and send only those bytes
  lie                              a GetProperty reply of 4 bytes that says
                                   more follows
  stall                            send nothing from that reply on
  stall-mid                        send its first 32 bytes, then nothing
  close-mid                        send its first 32 bytes, then close
With --stats, each round trip (the client sending after it has received)
appends a line "turn REQUESTS" to FILE, REQUESTS counting that burst's
requests.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

RANDR = b"RANDR"


def parse_rule(rule):
    if not rule or rule == "none":
        return None
    kind, opcode, action = rule.split(":", 2)
    return kind, int(opcode), action


class Connection:
    def __init__(self, client, upstream, mangle, delay, stats):
        self.client = client
        self.upstream = upstream
        self.mangle = mangle
        self.delay = delay
        self.stats = stats
        self.lock = threading.Lock()
        self.pending = {}  # sequence & 0xFFFF -> (major, minor, extension name)
        self.randr_major = None
        self.sequence = 0
        self.server_spoke = True  # the setup request is the first turn
        self.order = "<"
        self.stalled = False
        self.done = False

    # ---- client to server -------------------------------------------------
    def client_to_server(self):
        buf = b""
        setup_done = False
        try:
            while True:
                data = self.client.recv(65536)
                if not data:
                    break
                buf += data
                requests = 0
                if not setup_done:
                    if len(buf) < 12:
                        continue
                    self.order = "<" if buf[0:1] == b"l" else ">"
                    n, d = struct.unpack(self.order + "HH", buf[6:10])
                    total = 12 + ((n + 3) & ~3) + ((d + 3) & ~3)
                    if len(buf) < total:
                        continue
                    out, buf = buf[:total], buf[total:]
                    setup_done = True
                    self.forward_up(out, 0)
                burst = b""
                while len(buf) >= 4:
                    major, minor, length = struct.unpack(self.order + "BBH", buf[:4])
                    size = length * 4
                    if length == 0:  # BIG-REQUESTS
                        if len(buf) < 8:
                            break
                        size = struct.unpack(self.order + "I", buf[4:8])[0] * 4
                    if size < 4 or len(buf) < size:
                        break
                    request, buf = buf[:size], buf[size:]
                    with self.lock:
                        self.sequence = (self.sequence + 1) & 0xFFFF
                        name = None
                        if major == 98:  # QueryExtension
                            n = struct.unpack(self.order + "H", request[4:6])[0]
                            name = request[8:8 + n]
                        self.pending[self.sequence] = (major, minor, name)
                    requests += 1
                    burst += request
                if requests:
                    self.count_turn(requests)
                    self.forward_up(burst, 1)
        except OSError:
            pass
        self.finish()

    def forward_up(self, data, _):
        if self.delay:
            time.sleep(self.delay)
        self.upstream.sendall(data)

    def count_turn(self, requests):
        with self.lock:
            turn = self.server_spoke
            self.server_spoke = False
        if turn and self.stats:
            with open(self.stats, "a") as f:
                f.write("turn %d\n" % requests)
        elif self.stats:
            with open(self.stats, "a") as f:
                f.write("more %d\n" % requests)

    # ---- server to client -------------------------------------------------
    def server_to_client(self):
        buf = b""
        setup_done = False
        try:
            while True:
                data = self.upstream.recv(65536)
                if not data:
                    break
                buf += data
                if not setup_done:
                    if len(buf) < 8:
                        continue
                    total = 8 + 4 * struct.unpack(self.order + "H", buf[6:8])[0]
                    if len(buf) < total:
                        continue
                    out, buf = buf[:total], buf[total:]
                    setup_done = True
                    self.forward_down(out)
                burst = b""
                while len(buf) >= 32:
                    kind = buf[0] & 0x7F
                    size = 32
                    if kind in (1, 35):
                        size += 4 * struct.unpack(self.order + "I", buf[4:8])[0]
                    if len(buf) < size:
                        break
                    packet, buf = buf[:size], buf[size:]
                    if kind == 1:
                        packet = self.on_reply(packet, burst)
                        burst = b""
                        if packet is None:
                            return
                    if not self.stalled:
                        burst += packet
                if burst:
                    self.forward_down(burst)
        except OSError:
            pass
        self.finish()

    def forward_down(self, data):
        with self.lock:
            self.server_spoke = True
        if self.delay:
            time.sleep(self.delay)
        self.client.sendall(data)

    # `before`: what came before this reply in the same read, not yet sent.
    def on_reply(self, packet, before):
        sequence = struct.unpack(self.order + "H", packet[2:4])[0]
        with self.lock:
            major, minor, name = self.pending.pop(sequence, (None, None, None))
        if major == 98 and name == RANDR and packet[8]:
            self.randr_major = packet[9]
        if self.mangle:
            kind, opcode, action = self.mangle
            if (kind == "core" and major == opcode) or (
                    kind == "randr" and major == self.randr_major and minor == opcode):
                if before and not self.stalled:
                    self.forward_down(before)
                return self.rewrite(bytearray(packet), action)
        return before + packet

    def rewrite(self, p, action):
        o = self.order
        if action.startswith(("u8@", "u16@", "u32@")):
            field, value = action.split("=")
            width, offset = field.split("@")
            fmt = {"u8": "B", "u16": "H", "u32": "I"}[width]
            struct.pack_into(o + fmt, p, int(offset), int(value, 0))
            return bytes(p)
        if action.startswith("length="):
            units = int(action.split("=")[1])
            struct.pack_into(o + "I", p, 4, units)
            return bytes(p[:32 + 4 * units])
        if action == "lie":
            # format 8, 4 bytes of value, a gigabyte more to follow
            p = bytearray(p[:36])
            p[1] = 8
            struct.pack_into(o + "I", p, 4, 1)
            struct.pack_into(o + "I", p, 12, 1 << 30)
            struct.pack_into(o + "I", p, 16, 4)
            return bytes(p)
        if action == "stall":
            self.stalled = True
            return p
        if action in ("stall-mid", "close-mid"):
            self.forward_down(bytes(p[:32]))
            self.stalled = True
            if action == "close-mid":
                self.finish()
                return None
            return p
        raise ValueError("unknown action " + action)

    def finish(self):
        with self.lock:
            if self.done:
                return
            self.done = True
        for s in (self.client, self.upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def upstream_socket(display):
    number = display.split(":")[1].split(".")[0]
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect("/tmp/.X11-unix/X" + number)
    return s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mangle", default="none")
    parser.add_argument("--delay-ms", type=float, default=0.0)
    parser.add_argument("--stats")
    parser.add_argument("--upstream", default=os.environ.get("DISPLAY", ""))
    args = parser.parse_args()
    mangle = parse_rule(args.mangle)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    for number in range(400 + os.getpid() % 300, 1000):
        try:
            listener.bind(("127.0.0.1", 6000 + number))
            break
        except OSError:
            continue
    else:
        sys.exit("no free display number")
    listener.listen(8)
    print("display 127.0.0.1:%d" % number, flush=True)
    while True:
        client, _ = listener.accept()
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        c = Connection(client, upstream_socket(args.upstream), mangle, args.delay_ms / 1000.0, args.stats)
        threading.Thread(target=c.client_to_server, daemon=True).start()
        threading.Thread(target=c.server_to_client, daemon=True).start()


if __name__ == "__main__":
    main()
