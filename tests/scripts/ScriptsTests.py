#!/usr/bin/env python3
"""The set-up scripts, run for real against stand-ins: apt's locks are files of a temporary apt
configuration (APT_CONFIG), held with fcntl locks as apt takes them; apt-get, dpkg-query, id and sudo
are small scripts first on PATH; the home folder is temporary. Nothing here needs root or touches
the machine's packages. Run one case with: ScriptsTests.py <Case>."""

import fcntl
import os
import queue
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
HANG = 60  # seconds; only a hang reaches this


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    with open(path) as f:
        return f.read()


def wait_for(condition, what):
    deadline = time.monotonic() + HANG
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class PackageSetUp(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nacre-scripts-")
        self.addCleanup(shutil.rmtree, self.dir)
        d = self.dir
        write(os.path.join(d, "apt.conf"),
              'Dir::State::lists "%s/lists/";\nDir::State::status "%s/dpkg/status";\n'
              'Dir::Cache::archives "%s/archives/";\n' % (d, d, d))
        self.locks = [os.path.join(d, p) for p in ("lists/lock", "archives/lock", "dpkg/lock-frontend", "dpkg/lock")]
        for lock in self.locks:
            write(lock, "", 0o640)
        self.calls = os.path.join(d, "apt-get-calls")
        bin = os.path.join(d, "bin")
        # Every package is missing.
        write(os.path.join(bin, "dpkg-query"), "#!/bin/sh\nexit 1\n", 0o755)
        # apt-get notes each call; "update" can be held until the test lets it go.
        write(os.path.join(bin, "apt-get"),
              '#!/bin/sh\necho "DEBIAN_FRONTEND=$DEBIAN_FRONTEND $*" >> "%s"\n'
              'case "$*" in *update*) [ -e "%s/hold-update" ] || exit 0\n'
              '  touch "%s/update-running"; while [ ! -e "%s/go" ]; do sleep 0.02; done ;; esac\n'
              % (self.calls, d, d, d), 0o755)
        # sudo resets the environment as the real one does; only what the stand-ins need is kept.
        write(os.path.join(bin, "sudo"),
              '#!/bin/sh\necho "$*" > "%s/sudo-args"\n'
              'exec env -i PATH="$PATH" APT_CONFIG="$APT_CONFIG" NACRE_FAKE_UID=0 "$@"\n' % d, 0o755)
        write(os.path.join(bin, "id"),
              '#!/bin/sh\nif [ "$1" = -u ]; then echo "$NACRE_FAKE_UID"; else exec /usr/bin/id "$@"; fi\n', 0o755)
        self.env = dict(os.environ, PATH=bin + ":" + os.environ["PATH"], APT_CONFIG=os.path.join(d, "apt.conf"))
        self.env.pop("DEBIAN_FRONTEND", None)
        self.held = []

    def hold(self, *paths):
        for path in paths:
            f = open(path, "r+")
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            self.held.append(f)
            self.addCleanup(f.close)

    def release(self):
        for f in self.held:
            fcntl.lockf(f, fcntl.LOCK_UN)
            f.close()
        self.held = []

    def start(self, uid, **env):
        e = dict(self.env, NACRE_FAKE_UID=str(uid), **env)
        p = subprocess.Popen([os.path.join(SCRIPTS, "install-deps.sh")], env=e, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(p.wait)
        self.addCleanup(p.kill)
        # The script's lines, read on a thread so that a script that never prints fails the test
        # instead of hanging it.
        p.lines = queue.Queue()
        threading.Thread(target=lambda: [p.lines.put(l) for l in iter(p.stdout.readline, "")] + [p.lines.put(None)],
                         daemon=True).start()
        return p

    def read_until(self, process, text):
        lines = []
        deadline = time.monotonic() + HANG
        while True:
            try:
                line = process.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                self.fail("the script did not print %r:\n%s" % (text, "".join(lines)))
            if line is None:
                self.fail("the script ended before printing %r:\n%s" % (text, "".join(lines)))
            lines.append(line)
            if text in line:
                return "".join(lines)

    def finish(self, process):
        process.wait(timeout=HANG)
        lines = []
        while (line := process.lines.get(timeout=HANG)) is not None:
            lines.append(line)
        return "".join(lines)

    def calls_made(self):
        return read(self.calls).splitlines() if os.path.exists(self.calls) else []

    def test_BothStepsWaitForHeldLocksAndKeepTheFrontEndThroughSudo(self):
        os.makedirs(os.path.join(self.dir, "hold-update"))
        self.hold(*self.locks)
        p = self.start(1000)
        said = self.read_until(p, "dpkg/lock (held by")
        self.assertIn("Waiting for another package manager", said)
        for lock in self.locks:
            self.assertIn("%s (held by python3, process %d)" % (lock, os.getpid()), said)
        self.assertEqual(self.calls_made(), [], "apt-get ran while the locks were held")

        self.release()
        wait_for(lambda: os.path.exists(os.path.join(self.dir, "update-running")), "apt-get update")
        # Another package manager starts while the list is being updated: install waits for it.
        self.hold(self.locks[2])
        open(os.path.join(self.dir, "go"), "w").close()
        said = self.read_until(p, "dpkg/lock-frontend (held by")
        self.assertNotIn("dpkg/lock (held", said)
        self.assertEqual(len(self.calls_made()), 1, "install ran while dpkg's lock was held")

        self.release()
        rest = self.finish(p)
        self.assertEqual(p.returncode, 0, rest)
        calls = self.calls_made()
        self.assertEqual(len(calls), 2)
        self.assertTrue(calls[0].startswith("DEBIAN_FRONTEND=noninteractive "), calls[0])
        self.assertIn(" update", calls[0])
        self.assertTrue(calls[1].startswith("DEBIAN_FRONTEND=noninteractive "), calls[1])
        self.assertIn(" install -y -qq --no-install-recommends juce-modules-source cmake", calls[1])
        self.assertTrue(read(os.path.join(self.dir, "sudo-args")).startswith("env NACRE_APT_WAIT=1800 "))

    def test_GivesUpWithAClearMessageAfterTheBound(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                self.hold(self.locks[3])
                p = self.start(uid, NACRE_APT_WAIT="2")
                out = self.finish(p)
                self.release()
                self.assertEqual(p.returncode, 1, out)
                self.assertIn("error: the package manager was still busy after", out)
                self.assertIn("nothing was installed", out)
                self.assertIn("%s (held by python3, process %d)" % (self.locks[3], os.getpid()), out)
                self.assertEqual(self.calls_made(), [])

    def test_NothingIsAskedWhenEveryPackageIsThere(self):
        write(os.path.join(self.dir, "bin", "dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n", 0o755)
        self.hold(*self.locks)
        p = self.start(1000)
        out = self.finish(p)
        self.assertEqual((p.returncode, out), (0, ""))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "sudo-args")))


class ModuleInstall(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nacre-scripts-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.vst3 = os.path.join(self.dir, "built", "NACRE.vst3")
        self.clap = os.path.join(self.dir, "built", "NACRE.clap")
        write(os.path.join(self.vst3, "Contents", "x86_64-linux", "NACRE.so"), "new vst3", 0o755)
        write(os.path.join(self.vst3, "Contents", "Resources", "moduleinfo.json"), "{}")
        write(self.clap, "new clap", 0o755)

    def install(self):
        return subprocess.run([os.path.join(SCRIPTS, "install-modules.sh"), self.vst3, self.clap],
                              env=dict(os.environ, HOME=self.home), text=True, timeout=HANG,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def installed(self):
        """The installed files and their contents, and every name in the two plug-in folders."""
        files = {}
        for top in (".vst3", ".clap"):
            for base, _, names in os.walk(os.path.join(self.home, top)):
                for name in names:
                    path = os.path.join(base, name)
                    files[os.path.relpath(path, self.home)] = read(path) if os.path.isfile(path) else None
        return files

    def put_earlier_install(self):
        write(os.path.join(self.home, ".vst3/NACRE.vst3/Contents/x86_64-linux/NACRE.so"), "old vst3", 0o755)
        write(os.path.join(self.home, ".vst3/NACRE.vst3/Contents/old-only"), "old")
        write(os.path.join(self.home, ".clap/NACRE.clap"), "old clap", 0o755)
        return self.installed()

    def test_InstallsBothAndReplacesAnEarlierInstallWhole(self):
        for earlier in (False, True):
            with self.subTest(earlier=earlier):
                if earlier:
                    self.put_earlier_install()
                r = self.install()
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(self.installed(), {
                    ".vst3/NACRE.vst3/Contents/x86_64-linux/NACRE.so": "new vst3",
                    ".vst3/NACRE.vst3/Contents/Resources/moduleinfo.json": "{}",
                    ".clap/NACRE.clap": "new clap"})
                self.assertEqual(os.listdir(os.path.join(self.home, ".vst3")), ["NACRE.vst3"])
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.home, ".clap/NACRE.clap")).st_mode), 0o755)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.home, ".vst3/NACRE.vst3")).st_mode),
                                 stat.S_IMODE(os.stat(self.vst3).st_mode))

    def test_AFailureLeavesTheEarlierInstallWhole(self):
        def clap_unreadable():  # the copy of the second module fails
            os.remove(self.clap)
            os.symlink(os.path.join(self.dir, "nowhere"), self.clap)

        def clap_cannot_be_renamed():  # both copies succeed, the last rename fails
            os.remove(os.path.join(self.home, ".clap/NACRE.clap"))
            write(os.path.join(self.home, ".clap/NACRE.clap/inside"), "in the way")

        for name, breakage in (("copy", clap_unreadable), ("rename", clap_cannot_be_renamed)):
            with self.subTest(failing=name):
                shutil.rmtree(self.home)
                os.makedirs(self.home)
                if os.path.islink(self.clap):
                    os.remove(self.clap)
                    write(self.clap, "new clap", 0o755)
                self.put_earlier_install()
                breakage()
                before = self.installed()
                r = self.install()
                self.assertNotEqual(r.returncode, 0, r.stdout)
                self.assertEqual(self.installed(), before)
                self.assertIn("the earlier install (if any) is unchanged", r.stdout)
                self.assertEqual(sorted(os.listdir(os.path.join(self.home, ".vst3"))), ["NACRE.vst3"])
                self.assertEqual(sorted(os.listdir(os.path.join(self.home, ".clap"))), ["NACRE.clap"])


if __name__ == "__main__":
    cases = {name: cls for cls in (PackageSetUp, ModuleInstall) for name in dir(cls) if name.startswith("test_")}
    if len(sys.argv) == 2:
        suite = unittest.TestSuite([cases["test_" + sys.argv[1]](("test_" + sys.argv[1]))])
    else:
        suite = unittest.TestSuite([cls(name) for name, cls in cases.items()])
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
