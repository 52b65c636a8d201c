#!/usr/bin/python3
"""ovik-hub-tray as a person's desktop runs it: a real hub to watch, a stand-in tray host
(StatusNotifierWatcher) and notification daemon on the session bus, and a stand-in systemd manager
on a private system bus. Run inside gui-session, in a network namespace.

tray_program_test.py TRAY_BINARY HUB_BINARY ARTEFACTS_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib, Gtk  # noqa: E402

TRAY, HUB, ARTEFACTS = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
TEXT = {
    "Ok": "Saltwhistler hub \u2014 watching this boat",
    "Bad": "Saltwhistler hub \u2014 NOT running. This boat is not being watched.",
    "Absent": "Saltwhistler hub \u2014 not installed on this computer",
}
ITEM_IFACE = "org.kde.StatusNotifierItem"
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""


def wait_for(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Watcher:
    """The tray host's side of the StatusNotifier protocol: records the items that register."""

    def __init__(self, bus):
        self.items = []  # (bus name, object path)
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object("/StatusNotifierWatcher", node.interfaces[0], self.on_call, self.on_property, None)
        Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, None)

    def on_call(self, _bus, sender, _path, _iface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            service = args.unpack()[0]
            self.items.append((sender, service) if service.startswith("/") else (service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def on_property(self, _bus, _sender, _path, _iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{n}{p}" for n, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


class Item:
    """One registered item, read the way a tray host reads it."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path

    def prop(self, iface, path, member):
        reply = self.bus.call_sync(self.name, path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (iface, member)), None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def title(self):
        return self.prop(ITEM_IFACE, self.path, "Title")

    def icon_file(self):
        return os.path.join(self.prop(ITEM_IFACE, self.path, "IconThemePath"),
                            self.prop(ITEM_IFACE, self.path, "IconName") + ".png")

    def menu(self):
        """The menu's entries as (id, label, enabled, type), in order."""
        path = self.prop(ITEM_IFACE, self.path, "Menu")
        reply = self.bus.call_sync(self.name, path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
        _revision, (_id, _props, children) = reply.unpack()
        return [(cid, props.get("label", ""), props.get("enabled", True), props.get("type", "standard"))
                for cid, props, _ in children]

    def choose(self, label):
        path = self.prop(ITEM_IFACE, self.path, "Menu")
        entry = next(e for e in self.menu() if e[1] == label)
        try:
            self.bus.call_sync(self.name, path, "com.canonical.dbusmenu", "Event",
                               GLib.Variant("(isvu)", (entry[0], "clicked", GLib.Variant("s", ""), 0)), None,
                               Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.Error as error:
            # Quit may end the tray before its menu has answered the click.
            if "NoReply" not in str(error):
                raise


class Output:
    """Collects a child's standard error as it comes."""

    def __init__(self, process):
        self.text = ""
        self.lock = threading.Lock()
        threading.Thread(target=self.read, args=(process.stderr,), daemon=True).start()

    def read(self, stream):
        for line in iter(stream.readline, b""):
            with self.lock:
                self.text += line.decode("utf-8", "replace")

    def get(self):
        with self.lock:
            return self.text


def read(path):
    with open(path) as f:
        return f.read()


def pixel(path, x, y):
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    data = image.get_pixels()
    offset = y * image.get_rowstride() + x * image.get_n_channels()
    return tuple(data[offset:offset + 4])


def screenshot_icon(icon_file, title, out):
    """Shows the icon as a tray host would, enlarged so a person can see it, and photographs the display."""
    window = Gtk.Window(title=title)
    box = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=12)
    box.set_border_width(12)
    for size in (32, 128):
        image = GdkPixbuf.Pixbuf.new_from_file(icon_file).scale_simple(size, size, GdkPixbuf.InterpType.NEAREST)
        box.pack_start(Gtk.Image.new_from_pixbuf(image), False, False, 0)
    window.add(box)
    window.move(0, 0)
    window.show_all()
    wait_for("the icon on screen", lambda: window.get_window() is not None and window.get_window().is_viewable(), 60)
    end = time.monotonic() + 1
    while time.monotonic() < end:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.02)
    width, height = window.get_size()
    subprocess.run(["/usr/bin/import", "-window", "root", "-crop", f"{width}x{height}+0+0", out], check=True)
    window.destroy()


class TrayOnDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.children = []
        cls.session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        cls.watcher = Watcher(cls.session)
        wait_for("the tray host", lambda: cls.has_owner(cls.session, "org.kde.StatusNotifierWatcher"), 60)

        cls.notify_log = os.path.join(cls.tmp, "notifications.log")
        cls.spawn(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", cls.notify_log])

        cls.system_bus = "unix:path=" + os.path.join(cls.tmp, "system_bus")
        # Like the session bus, it activates nothing.
        bus_config = os.environ.get("OVIK_PRIVATE_BUS_CONFIG", os.path.join(HERE, "testdata", "private-bus.conf"))
        # It prints its address once it listens (its socket file is there a moment before, still
        # refusing connections); an empty line is its end.
        bus = cls.spawn(["dbus-daemon", "--config-file=" + bus_config, "--nofork", "--nopidfile",
                         "--print-address=1", "--address=" + cls.system_bus], stdout=subprocess.PIPE)
        if not bus.stdout.readline().startswith(cls.system_bus.encode()):
            raise AssertionError("the system bus did not start")
        cls.systemd_log = os.path.join(cls.tmp, "systemd.log")
        cls.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                   os.path.join(HERE, "testdata", "systemd_manager.py"), "-p",
                   '{"units": ["SaltwhistlerHub.service"]}', "-l", cls.systemd_log],
                  env={"DBUS_SYSTEM_BUS_ADDRESS": cls.system_bus})
        for name in ("org.freedesktop.Notifications",):
            wait_for(name, lambda: cls.has_owner(cls.session, name), 60)
        cls.system = Gio.DBusConnection.new_for_address_sync(
            cls.system_bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        wait_for("systemd", lambda: cls.has_owner(cls.system, "org.freedesktop.systemd1"), 60)

        # The hub installed where the tray looks, with its state under a folder of its own.
        cls.program_data = os.path.join(cls.tmp, "programdata")
        os.makedirs(os.path.join(cls.program_data, "Saltwhistler", "bin"))
        os.symlink(HUB, os.path.join(cls.program_data, "Saltwhistler", "bin", "ovik-hub"))
        cls.hub_state = os.path.join(cls.tmp, "hubstate")
        os.makedirs(os.path.join(cls.hub_state, "Saltwhistler"))
        with open(os.path.join(cls.hub_state, "Saltwhistler", "hub.json"), "w") as f:
            f.write('{"hub_id": "hub_tray", "vid": "v1", "name": "Hub", "enabled": true, "token": "t0k"}')
        cls.hub = None

    @classmethod
    def tearDownClass(cls):
        for child in reversed(cls.children):
            if child.poll() is None:
                child.kill()
                child.wait()
        if cls.hub and cls.hub.poll() is None:
            cls.hub.kill()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def spawn(cls, args, env=None, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        child = subprocess.Popen(args, env={**os.environ, **(env or {})}, stdin=subprocess.DEVNULL, **kwargs)
        cls.children.append(child)
        return child

    @staticmethod
    def has_owner(bus, name):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def connection_of(self, pid):
        """The tray's connection that serves its item (the toolkit may hold others)."""
        for name in self.dbus("ListNames")[0]:
            if name.startswith(":"):
                try:
                    if self.dbus("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0] != pid:
                        continue
                except GLib.Error:
                    continue
                if self.try_menu(Item(self.session, name, "/org/ayatana/NotificationItem/ovik_hub_tray")):
                    return name
        return None

    @staticmethod
    def try_menu(item):
        try:
            return item.menu()
        except GLib.Error:
            return None

    def dbus(self, method, args=None):
        return self.session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                      args, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    @classmethod
    def start_hub(cls):
        cls.hub = subprocess.Popen([HUB], env={**os.environ, "SW_HUB_STATE_DIR": cls.hub_state},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def stop_hub(cls):
        if cls.hub and cls.hub.poll() is None:
            cls.hub.send_signal(signal.SIGTERM)
            cls.hub.wait(timeout=120)

    def tearDown(self):
        # A test that failed half-way leaves no hub on the port for the next one.
        self.stop_hub()

    def tray_env(self):
        # GTK leaks by design at exit; the tray's own code is checked by the unit tests.
        return {"ProgramData": self.program_data, "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus,
                "ASAN_OPTIONS": "detect_leaks=0"}

    def notices(self):
        return [line for line in read(self.notify_log).splitlines() if " Notify " in line]

    def test_1_without_a_display_the_tray_ends_with_its_line(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(self.tray_env())
        run = subprocess.run([TRAY], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode(), "ovik-hub-tray: could not create the tray icon\n")
        self.assertEqual(self.watcher.items, [], "no icon")

    def test_2_watches_the_hub_through_a_stop_and_a_restart_and_quits(self):
        # A hub that takes the connection but does not answer holds the first probe for its 5 s.
        slow = self.spawn(["/usr/bin/python3", os.path.join(HERE, "testdata", "ping_server.py"), "8722", "200",
                           '{"registered": true}', "--delay", "30"], stderr=subprocess.PIPE)
        self.assertEqual(slow.stderr.readline(), b"ready\n")
        self.addCleanup(slow.kill)
        # The first report comes when the first probe gives up, 5 s after it started. The tray applies it
        # in the same thread that answers the bus, so reads that end with the Absent icon were all
        # answered before it. A tray slower than that to show its item (a loaded machine) is started
        # again.
        absent_icon = (138, 138, 138, 255)
        for _ in range(3):
            tray = subprocess.Popen([TRAY], env={**os.environ, **self.tray_env()}, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.children.append(tray)
            err = Output(tray)
            # Found by its process on the bus. The indicator library now and then never registers the
            # item with the host (it finds the host but never calls it); that is followed up outside this
            # test.
            name = wait_for("the tray on the bus", lambda: self.connection_of(tray.pid), 60)
            item = Item(self.session, name, "/org/ayatana/NotificationItem/ovik_hub_tray")
            menu = wait_for("the menu", lambda: self.try_menu(item), 60)
            title = item.title()
            icon_pixel = pixel(item.icon_file(), 23, 23)
            if icon_pixel == absent_icon:
                break
            tray.kill()
            tray.wait()
        else:
            self.fail("the tray never showed its item before its first report")

        # Before the first report: the Absent title and icon, the status line disabled, the rest enabled.
        self.assertEqual([(label, enabled, kind) for _, label, enabled, kind in menu],
                         [("Checking the hub\u2026", False, "standard"), ("", True, "separator"),
                          ("Start hub", True, "standard"), ("Stop hub", True, "standard"),
                          ("", True, "separator"), ("Quit", True, "standard")])
        self.assertEqual(title, TEXT["Absent"])
        # Nothing else on standard error; the first report may have come since.
        self.assertIn(err.get(), ("", "ovik-hub-tray: Bad\n"))

        # The first report finds the hub installed but not answering: Bad, with no notice yet.
        slow.kill()
        slow.wait()
        wait_for("Bad", lambda: "ovik-hub-tray: Bad\n" in err.get(), 60)
        self.assertEqual(item.title(), TEXT["Bad"])
        self.assertEqual(self.notices(), [])

        # The hub starts and is signed to a vessel: running again, though no stop was announced.
        self.start_hub()
        # A sanitized hub on a busy machine may take many seconds to start: limits far above the
        # normal probe or two.
        wait_for("Ok", lambda: "ovik-hub-tray: Ok\n" in err.get(), 120)
        wait_for("the running-again notice", lambda: len(self.notices()) == 1, 60)
        self.assertIn('"The hub is running again"', self.notices()[0])
        self.assertIn('"Saltwhistler is watching this boat again."', self.notices()[0])
        self.assertIn('"ovik-hub-tray"', self.notices()[0], "the tray's own identity")
        self.assertEqual(item.title(), TEXT["Ok"])
        entries = {label: enabled for _, label, enabled, _ in item.menu()}
        self.assertEqual(entries, {"": True, TEXT["Ok"]: False, "Start hub": False, "Stop hub": True, "Quit": True})
        icon = item.icon_file()
        self.assertEqual(pixel(icon, 23, 23), (34, 165, 90, 255))
        self.assertEqual(pixel(icon, 14, 23), (18, 22, 26, 255))
        os.makedirs(ARTEFACTS, exist_ok=True)
        screenshot_icon(icon, item.title(), os.path.join(ARTEFACTS, "tray-icon-ok.png"))

        # The hub stops: the next report says so, with one notice.
        self.stop_hub()
        wait_for("Bad again", lambda: err.get().count("ovik-hub-tray: Bad\n") == 2, 120)
        wait_for("the stop notice", lambda: len(self.notices()) == 2, 60)
        self.assertIn('"The hub has stopped"', self.notices()[1])
        self.assertEqual(item.title(), TEXT["Bad"])
        self.assertEqual(pixel(item.icon_file(), 23, 23), (200, 50, 50, 255))
        entries = {label: enabled for _, label, enabled, _ in item.menu()}
        self.assertTrue(entries["Start hub"])
        self.assertFalse(entries["Stop hub"])
        screenshot_icon(item.icon_file(), item.title(), os.path.join(ARTEFACTS, "tray-icon-bad.png"))

        # Start hub asks systemd, without the tray waiting for it.
        item.choose("Start hub")
        wait_for("StartUnit", lambda: 'StartUnit "SaltwhistlerHub.service" "replace"' in read(self.systemd_log), 60)

        # The hub comes back: running again.
        self.start_hub()
        wait_for("Ok again", lambda: err.get().count("ovik-hub-tray: Ok\n") == 2, 120)
        wait_for("the second running-again notice", lambda: len(self.notices()) == 3, 60)
        self.assertIn('"The hub is running again"', self.notices()[2])

        # A refused stop is one line on standard error and nothing else.
        self.system.call_sync("org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.DBus.Mock",
                              "SetRefusal", GLib.Variant("(s)", ("Access denied",)), None, Gio.DBusCallFlags.NONE,
                              5000, None)
        item.choose("Stop hub")
        wait_for("the refusal", lambda: "ovik-hub-tray: could not stop the hub service: Access denied\n" in err.get(), 60)

        # Quit ends the tray with code 0 and takes the icon away.
        item.choose("Quit")
        self.assertEqual(tray.wait(timeout=60), 0)
        wait_for("the icon gone", lambda: not self.has_owner(self.session, name), 60)
        for line in err.get().splitlines():
            self.assertTrue(line.startswith("ovik-hub-tray: "), line)
        self.assertEqual(len(self.notices()), 3)
        self.stop_hub()

    def test_3_quit_while_a_probe_is_under_way_ends_at_once(self):
        slow = self.spawn(["/usr/bin/python3", os.path.join(HERE, "testdata", "ping_server.py"), "8722", "200",
                           '{"registered": true}', "--delay", "30"], stderr=subprocess.PIPE)
        self.assertEqual(slow.stderr.readline(), b"ready\n")
        tray = subprocess.Popen([TRAY], env={**os.environ, **self.tray_env()}, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.children.append(tray)
        # Found by its process on the bus: this test is about quitting, the registration is test 2's.
        name = wait_for("the tray on the bus", lambda: self.connection_of(tray.pid), 60)
        item = Item(self.session, name, "/org/ayatana/NotificationItem/ovik_hub_tray")
        wait_for("the menu", lambda: self.try_menu(item), 60)
        started = time.monotonic()
        item.choose("Quit")
        # The probe would hold a tray that waited for it 30 s; a busy machine may take seconds to quit.
        self.assertEqual(tray.wait(timeout=60), 0)
        self.assertLess(time.monotonic() - started, 20, "the probe is not waited for")
        for line in tray.stderr.read().decode().splitlines():
            self.assertTrue(line.startswith("ovik-hub-tray: "), line)
        slow.kill()
        slow.wait()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
