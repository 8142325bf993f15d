#!/usr/bin/env python3
"""Runs test programs as a user who named a news feed of their own would, and fails if any of them
asks that feed or changes that user's folders.

The user's feed is a listener on 127.0.0.1 that counts the connections it gets. It is named both
ways a user can name it: in the environment (VELMORA_NEWS_FEED) and as VL-NewsFeed in the maker-wide
settings of the user's data folder, under XDG_DATA_HOME and under HOME. Both folders are fresh ones
in the temporary folder, removed at the end.

The programs run one after another. On loopback a connection is complete, and queued at the
listener, by the time the client's connect() returns, so once the last program has ended every
connection any of them made is either counted or still queued: the queue is emptied before the
count is read, and a request a process made just before it ended counts too.

usage: feed_isolation.py PROGRAM [ARGUMENTS...] [--- PROGRAM [ARGUMENTS...]]...
"""
import hashlib
import os
import socket
import subprocess
import sys
import tempfile
import threading


def tree_listing(root):
    """Every path below root with a digest of its contents, to compare before and after."""
    listing = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            listing[os.path.relpath(os.path.join(folder, name), root) + "/"] = ""
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                listing[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return listing


class CountingFeed:
    """Accepts every connection, notes its request line and answers 404."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(socket.SOMAXCONN)
        self.port = self.listener.getsockname()[1]
        self.requests = []
        self.stopping = False
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        # The time-out only lets the loop see that it should stop.
        self.listener.settimeout(0.2)
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.answer(client)

    def answer(self, client):
        head = b""
        try:
            client.settimeout(10)
            while b"\r\n\r\n" not in head and len(head) < 65536:
                part = client.recv(4096)
                if not part:
                    break
                head += part
            client.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
        finally:
            client.close()
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        self.requests.append(line or "(a connection without a request)")

    def finish(self):
        """Stops serving, then takes what is still queued; returns every request line."""
        self.stopping = True
        self.thread.join()
        self.listener.setblocking(False)
        while True:
            try:
                client, _ = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                break
            client.setblocking(True)
            self.answer(client)
        self.listener.close()
        return self.requests


def main(arguments):
    programs = [[]]
    for argument in arguments:
        if argument == "---":
            programs.append([])
        else:
            programs[-1].append(argument)
    programs = [p for p in programs if p]
    if not programs:
        print(__doc__, file=sys.stderr)
        return 2

    feed = CountingFeed()
    address = "http://127.0.0.1:%d/" % feed.port
    settings = ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'
                '<VELMORA_GLOBAL_SETTINGS VL-NewsFeed="%s" VL-pn1="1"/>\r\n' % address)
    failures = []
    with tempfile.TemporaryDirectory(prefix="nacre-feed-isolation-") as user:
        home = os.path.join(user, "home")
        data = os.path.join(user, "data")
        for root in (os.path.join(home, ".local", "share"), data):
            os.makedirs(os.path.join(root, "Velmora", "Settings"))
            with open(os.path.join(root, "Velmora", "Settings", "Velmora.vls"), "w", newline="") as f:
                f.write(settings)
        before = tree_listing(user)

        environment = dict(os.environ, VELMORA_NEWS_FEED=address, XDG_DATA_HOME=data, HOME=home)
        try:
            for program in programs:
                result = subprocess.run(program, env=environment)
                if result.returncode != 0:
                    failures.append("%s ended with %d" % (" ".join(program), result.returncode))
        finally:
            requests = feed.finish()

        after = tree_listing(user)
        for path in sorted(set(before) | set(after)):
            if before.get(path) != after.get(path):
                failures.append("the user's folders changed: %s" % path)

    print("requests that reached the user's feed: %d" % len(requests))
    for line in requests[:20]:
        print("  " + line)
    if requests:
        failures.append("%d requests reached the user's feed" % len(requests))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
