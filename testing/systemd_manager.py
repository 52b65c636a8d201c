"""dbusmock template: a stand-in for systemd's manager, as much as the app's hub-service commands use.

Parameters:
  unit_dir        a folder of unit files, read at start and on every Reload, as systemd reads its own:
                  a unit with a file there is loaded, one whose file went is not found.
  units           {name: {"active": state, "file": "enabled"|"disabled"}}: units loaded without a file.
  stuck           starts and stops are queued as jobs that never finish: the state stays.
  refuse          a message: every change (start, stop, enable, disable, reload) is refused with
                  org.freedesktop.DBus.Error.AccessDenied and it, as polkit's refusal reaches a client.
  refuse_methods  the names of the methods that refusal applies to (default: every change).
  ignore_enable   enabling and disabling answer as done and change nothing.
  hide_file_state GetUnitFileState is refused (the unit's file state cannot be read).
"""
import os

import dbus

BUS_NAME = "org.freedesktop.systemd1"
MAIN_OBJ = "/org/freedesktop/systemd1"
MAIN_IFACE = "org.freedesktop.systemd1.Manager"
UNIT_IFACE = "org.freedesktop.systemd1.Unit"
SYSTEM_BUS = True

CHANGES = ["StartUnit", "StopUnit", "EnableUnitFiles", "DisableUnitFiles", "Reload"]


def unit_path(name):
    return MAIN_OBJ + "/unit/" + "".join(c if c.isalnum() else "_%02x" % ord(c) for c in name)


def unit_object(mock, name):
    from dbusmock import mockobject
    path = mock.units.get(name)
    if path is None:
        path = unit_path(name)
        mock.AddObject(path, UNIT_IFACE, {"Id": name, "LoadState": "not-found", "ActiveState": "inactive"}, [])
        mock.units[name] = path
    return mockobject.objects[path]


def set_unit(mock, name, **props):
    unit_object(mock, name).UpdateProperties(UNIT_IFACE, {k: v for k, v in props.items()})


def prop(mock, name, key):
    return str(unit_object(mock, name).props[UNIT_IFACE][key])


def scan(mock):
    """Reads the unit folder as systemd does on a reload."""
    on_disk = set()
    if mock.unit_dir and os.path.isdir(mock.unit_dir):
        on_disk = {n for n in os.listdir(mock.unit_dir) if n.endswith(".service")}
    for name in on_disk:
        if prop(mock, name, "LoadState") != "loaded":
            set_unit(mock, name, LoadState="loaded")
        mock.file_state.setdefault(name, "disabled")
    for name in list(mock.from_files):
        if name not in on_disk:
            set_unit(mock, name, LoadState="not-found", ActiveState="inactive")
            mock.file_state.pop(name, None)
    mock.from_files = on_disk


def load(mock, parameters):
    mock.units = {}
    mock.file_state = {}
    mock.from_files = set()
    mock.next_job = 1
    mock.unit_dir = str(parameters.get("unit_dir", ""))
    mock.stuck = bool(parameters.get("stuck", False))
    mock.refuse = str(parameters.get("refuse", ""))
    mock.refuse_methods = [str(m) for m in parameters.get("refuse_methods", CHANGES)]
    mock.ignore_enable = bool(parameters.get("ignore_enable", False))
    mock.hide_file_state = bool(parameters.get("hide_file_state", False))
    for name, state in dict(parameters.get("units", {})).items():
        name = str(name)
        set_unit(mock, name, LoadState="loaded", ActiveState=str(state.get("active", "inactive")))
        mock.file_state[name] = str(state.get("file", "disabled"))
    scan(mock)


def check_refusal(self, method):
    if self.refuse and method in self.refuse_methods:
        raise dbus.exceptions.DBusException(self.refuse, name="org.freedesktop.DBus.Error.AccessDenied")


def known(self, name):
    return prop(self, name, "LoadState") == "loaded"


def no_such_unit(message):
    return dbus.exceptions.DBusException(message, name="org.freedesktop.systemd1.NoSuchUnit")


# Like systemd: loading a name without a unit file gives a unit whose LoadState is "not-found".
@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="o")
def LoadUnit(self, name):
    unit_object(self, str(name))
    return self.units[str(name)]


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="s")
def GetUnitFileState(self, name):
    if self.hide_file_state:
        raise dbus.exceptions.DBusException("Access denied", name="org.freedesktop.DBus.Error.AccessDenied")
    if str(name) not in self.file_state:
        raise dbus.exceptions.DBusException("No such file or directory", name="org.freedesktop.DBus.Error.FileNotFound")
    return self.file_state[str(name)]


def change(self, method, name, active_state):
    check_refusal(self, method)
    name = str(name)
    if not known(self, name):
        raise no_such_unit(f"Unit {name} not found." if method == "StartUnit" else f"Unit {name} not loaded.")
    if not self.stuck:
        set_unit(self, name, ActiveState=active_state)
    job = f"{MAIN_OBJ}/job/{self.next_job}"
    self.next_job += 1
    return job


@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="o")
def StartUnit(self, name, _mode):
    return change(self, "StartUnit", name, "active")


@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="o")
def StopUnit(self, name, _mode):
    return change(self, "StopUnit", name, "inactive")


@dbus.service.method(MAIN_IFACE, in_signature="asbb", out_signature="ba(sss)")
def EnableUnitFiles(self, names, _runtime, _force):
    check_refusal(self, "EnableUnitFiles")
    changes = []
    for name in (str(n) for n in names):
        if name not in self.file_state:
            raise no_such_unit(f"Unit file {name} does not exist.")
        if not self.ignore_enable and self.file_state[name] != "enabled":
            self.file_state[name] = "enabled"
            changes.append(("symlink", f"/etc/systemd/system/multi-user.target.wants/{name}", name))
    return (True, changes)


@dbus.service.method(MAIN_IFACE, in_signature="asb", out_signature="a(sss)")
def DisableUnitFiles(self, names, _runtime):
    check_refusal(self, "DisableUnitFiles")
    changes = []
    for name in (str(n) for n in names):
        if not self.ignore_enable and self.file_state.get(name) == "enabled":
            self.file_state[name] = "disabled"
            changes.append(("unlink", f"/etc/systemd/system/multi-user.target.wants/{name}", ""))
    return changes


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature="")
def Reload(self):
    check_refusal(self, "Reload")
    scan(self)


@dbus.service.method("org.freedesktop.DBus.Mock", in_signature="ss", out_signature="")
def SetActiveState(self, name, state):
    """Puts a unit in an active state, as if it had started or stopped by itself."""
    set_unit(self, str(name), ActiveState=str(state))
