#!/usr/bin/env python3
"""The two sets of packages of scripts/packages.sh held against each other, what scripts/setup
selects from them, the refusal of scripts/run and scripts/package through sudo, and
scripts/check-deb-depends on packages made here."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
SETUP = ROOT / "scripts" / "setup"
CHECK_DEB = ROOT / "scripts" / "check-deb-depends"

# Servers, daemons, desktops, window managers, compositors, sound servers, browsers and the
# tools only a test or a package check uses: none of them may come with the run set.
NOT_FOR_RUNNING = {
    "pulseaudio", "pipewire", "pipewire-pulse", "wireplumber", "jackd2",
    "xrdp", "xorgxrdp", "freerdp2-x11", "remmina", "remmina-plugin-rdp", "openssh-server",
    "xvfb", "xserver-xorg", "xserver-xorg-core", "xwayland",
    "sway", "kwin-wayland", "kwin-x11", "mutter", "weston", "gnome-shell", "gnome-session",
    "plasma-desktop", "plasma-workspace", "openbox", "trayer", "xcompmgr",
    "chromium", "firefox-esr",
    "gnome-keyring", "kwalletmanager", "dbus", "dbus-x11", "dbus-user-session",
    "systemd", "systemd-sysv", "cups", "avahi-daemon", "exim4", "postfix",
    "foot", "xterm", "xfce4-terminal", "mousepad", "featherpad",
    "lintian", "clang-tidy", "clang-format",
}


def shell_list(name):
    script = f'source "{ROOT}/scripts/packages.sh" && printf "%s\\n" "${{{name}[@]}}"'
    out = subprocess.run(["bash", "-c", script], check=True, capture_output=True, text=True).stdout
    return out.split()


def selected(*args):
    """What `scripts/setup --print ARGS` would install."""
    out = subprocess.run([str(SETUP), "--print", *args], check=True, capture_output=True, text=True).stdout
    return out.split()


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


def apt_lists_present():
    if shutil.which("apt-cache") is None:
        return False
    result = subprocess.run(["apt-cache", "show", "build-essential"], capture_output=True, text=True)
    return result.returncode == 0 and "Package: build-essential" in result.stdout


RUN = shell_list("talvex_run_packages")
RUN_SOUND = shell_list("talvex_run_sound_packages")
SOUND_SERVERS = shell_list("talvex_sound_servers")
TEST = shell_list("talvex_test_packages")


class PackageListsTest(unittest.TestCase):
    def test_each_package_is_in_one_set_once(self):
        everything = RUN + RUN_SOUND + TEST
        duplicates = sorted({p for p in everything if everything.count(p) > 1})
        self.assertEqual(duplicates, [])
        self.assertEqual(sorted(set(RUN + RUN_SOUND) & set(TEST)), [])
        for name, packages in (("run", RUN), ("test", TEST), ("run sound", RUN_SOUND)):
            with self.subTest(name):
                self.assertGreater(len(packages), 0)

    def test_the_run_set_holds_no_server_desktop_browser_or_test_tool(self):
        self.assertEqual(sorted((set(RUN) | set(RUN_SOUND)) & NOT_FOR_RUNNING), [])
        # The known ones the tests use are all in the test set.
        self.assertLessEqual({"pulseaudio", "xrdp", "xvfb", "sway", "kwin-wayland", "mutter", "chromium",
                              "remmina", "gnome-keyring", "dbus-x11", "openbox", "lintian"}, set(TEST))

    def test_the_run_set_holds_what_building_and_running_need(self):
        for package in ("build-essential", "cmake", "ninja-build", "pkg-config", "git", "qt6-base-dev",
                        "libvulkan-dev", "glslc", "spirv-headers", "libpulse-dev", "libsecret-1-dev",
                        "libwayland-dev", "qt6-wayland", "fonts-comic-neue", "python3", "openssl"):
            with self.subTest(package):
                self.assertIn(package, RUN)

    def test_setup_selects_the_run_set_or_both(self):
        run = selected("run")
        expected_run = list(RUN)
        if any(installed(server) for server in SOUND_SERVERS):
            expected_run += RUN_SOUND
        npm = [] if shutil.which("npm") else ["nodejs", "npm"]
        self.assertEqual(run, expected_run + npm)
        everything = RUN + RUN_SOUND + TEST + npm
        self.assertEqual(selected("test"), everything)
        self.assertEqual(selected(), everything)
        bad = subprocess.run([str(SETUP), "--print", "bogus"], capture_output=True, text=True)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("usage: scripts/setup", bad.stderr)

    def test_the_scripts_call_setup_with_their_set(self):
        # (script, the setup line it holds)
        for script, line in (("run", '"$talvex_root/scripts/setup" run'),
                             ("package", '"$talvex_root/scripts/setup" run'),
                             ("test", '"$talvex_root/scripts/setup"\n')):
            with self.subTest(script):
                self.assertIn(line, (ROOT / "scripts" / script).read_text())

    @unittest.skipUnless(apt_lists_present(), "apt has no package lists on this machine")
    def test_what_the_run_set_brings_holds_no_server(self):
        # apt takes the first alternative of a dependency where none is installed: follow those
        # down from the run set (npm included: a machine without one gets Debian's).
        seen, todo = set(), RUN + ["nodejs", "npm"]
        while todo:
            batch = sorted(set(todo) - seen)
            seen |= set(batch)
            todo = []
            if not batch:
                break
            out = subprocess.run(["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
                                  "--no-breaks", "--no-replaces", "--no-enhances", *batch],
                                 capture_output=True, text=True).stdout
            after_alternative = False
            for line in out.splitlines():
                if not line.startswith(" "):
                    after_alternative = False
                    continue
                kind, _, name = line.strip().partition(":")
                if kind.lstrip("|") in ("Depends", "PreDepends") and not after_alternative:
                    todo.append(name.strip().strip("<>"))
                after_alternative = kind.startswith("|")
        self.assertGreater(len(seen), len(RUN))
        self.assertEqual(sorted(seen & NOT_FOR_RUNNING), [])


class RefusedThroughSudoTest(unittest.TestCase):
    def test_run_and_package_refuse_to_run_through_sudo(self):
        with tempfile.TemporaryDirectory() as tmp:
            # `id -u` answers 0 as under sudo; nothing past the refusal may run.
            shim = pathlib.Path(tmp) / "id"
            shim.write_text('#!/bin/sh\n[ "$1" = -u ] && echo 0 && exit 0\nexec /usr/bin/id "$@"\n')
            shim.chmod(0o755)
            # Should the refusal fail, what comes after it fails at once instead of installing or
            # building anything.
            for tool in ("sudo", "apt-get", "npm", "cmake"):
                (pathlib.Path(tmp) / tool).write_text("#!/bin/sh\necho \"$0 ran\" >&2\nexit 97\n")
                (pathlib.Path(tmp) / tool).chmod(0o755)
            for script in ("run", "package"):
                with self.subTest(script):
                    env = dict(os.environ, PATH=f"{tmp}:{os.environ['PATH']}", SUDO_USER="someone",
                               TALVEX_CACHE=str(pathlib.Path(tmp) / "cache"))
                    result = subprocess.run([str(ROOT / "scripts" / script)], env=env, capture_output=True,
                                            text=True, timeout=60)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr, f"{script}: run it as yourself, without sudo (it asks"
                                                    " for sudo only to install packages)\n")
                    self.assertFalse((pathlib.Path(tmp) / "cache").exists())


@unittest.skipUnless(apt_lists_present() and shutil.which("dpkg-deb"), "needs apt's package lists and dpkg-deb")
class CheckDebDependsTest(unittest.TestCase):
    SHLIBS = ("libc6 (>= 2.34), libgcc-s1 (>= 3.3.1), libstdc++6 (>= 12), libgomp1 (>= 6), "
              "libqt6core6 (>= 6.4.0), libqt6widgets6 (>= 6.2.0), libpulse0 (>= 0.99.1), "
              "libsecret-1-0 (>= 0.18), libvulkan1 (>= 1.2.131), libxcb1 (>= 1.8), libcurl4 (>= 7.16.2)")

    # (extra Depends, Recommends, the problems reported; [] when it passes)
    CASES = [
        ("", "qt6-wayland, xdg-utils", []),
        (", pulseaudio | pipewire-pulse", "", ["pulseaudio: not a runtime library",
                                               "pipewire-pulse: not a runtime library"]),
        (", libgtest-dev", "", ["libgtest-dev: not a runtime library"]),
        (", libgtest1.12", "", ["libgtest1.12: no -dev package of the run set depends on it"]),
        (", xvfb", "", ["xvfb: not a runtime library"]),
        ("", "gnome-keyring", ["gnome-keyring (recommended): not in the run set"]),
    ]

    def test_dependencies_outside_the_run_sets_libraries_are_named(self):
        for extra, recommends, expected in self.CASES:
            with self.subTest(extra=extra, recommends=recommends), tempfile.TemporaryDirectory() as tmp:
                package = pathlib.Path(tmp) / "talvex"
                (package / "DEBIAN").mkdir(parents=True)
                control = ("Package: talvex\nVersion: 0.1.0\nArchitecture: amd64\n"
                           "Maintainer: Test <test@example.org>\nDescription: test\n"
                           f"Depends: {self.SHLIBS}{extra}\n")
                if recommends:
                    control += f"Recommends: {recommends}\n"
                (package / "DEBIAN" / "control").write_text(control)
                deb = pathlib.Path(tmp) / "talvex.deb"
                subprocess.run(["dpkg-deb", "--build", str(package), str(deb)], check=True, capture_output=True)
                result = subprocess.run([sys.executable, str(CHECK_DEB), str(deb)], capture_output=True, text=True)
                reported = [line.removeprefix("check-deb-depends: ") for line in result.stderr.splitlines()]
                if expected:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertEqual(reported[:-1], expected)
                    self.assertIn("not runtime libraries of the run set", reported[-1])
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(reported, [])
                    self.assertIn("every dependency is a runtime library of the run set", result.stdout)


if __name__ == "__main__":
    unittest.main()
