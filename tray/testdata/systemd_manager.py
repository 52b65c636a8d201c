"""dbusmock template: a stand-in for systemd's manager, enough for the tray's service layer.

Parameters: "units" (names of installed units), "refuse" (a message: every start and stop is refused
with org.freedesktop.DBus.Error.AccessDenied and it, as polkit's refusal reaches a client)."""
import dbus

BUS_NAME = "org.freedesktop.systemd1"
MAIN_OBJ = "/org/freedesktop/systemd1"
MAIN_IFACE = "org.freedesktop.systemd1.Manager"
UNIT_IFACE = "org.freedesktop.systemd1.Unit"
SYSTEM_BUS = True


def unit_path(name):
    return MAIN_OBJ + "/unit/" + "".join(c if c.isalnum() else "_%02x" % ord(c) for c in name)


def add_unit(mock, name, load_state):
    path = unit_path(name)
    mock.AddObject(path, UNIT_IFACE, {"Id": name, "LoadState": load_state, "ActiveState": "inactive"}, [])
    mock.units[name] = path
    return path


def load(mock, parameters):
    mock.units = {}
    mock.next_job = 1
    mock.refuse = str(parameters.get("refuse", ""))
    for name in parameters.get("units", []):
        add_unit(mock, str(name), "loaded")


def no_such_unit(name):
    return dbus.exceptions.DBusException(f"Unit {name} not found.", name="org.freedesktop.systemd1.NoSuchUnit")


# Like systemd: loading a name without a unit file gives a unit whose LoadState is "not-found".
@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="o")
def LoadUnit(self, name):
    return self.units.get(str(name)) or add_unit(self, str(name), "not-found")


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="o")
def GetUnit(self, name):
    if str(name) not in self.units:
        raise no_such_unit(name)
    return self.units[str(name)]


def change(self, name, active_state):
    if self.refuse:
        raise dbus.exceptions.DBusException(self.refuse, name="org.freedesktop.DBus.Error.AccessDenied")
    from dbusmock import mockobject
    path = self.units.get(str(name))
    if path is None or mockobject.objects[path].props[UNIT_IFACE]["LoadState"] != "loaded":
        raise no_such_unit(name)
    mockobject.objects[path].UpdateProperties(UNIT_IFACE, {"ActiveState": active_state})
    job = f"{MAIN_OBJ}/job/{self.next_job}"
    self.next_job += 1
    return job


@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="o")
def StartUnit(self, name, _mode):
    return change(self, name, "active")


@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="o")
def StopUnit(self, name, _mode):
    return change(self, name, "inactive")


@dbus.service.method("org.freedesktop.DBus.Mock", in_signature="s", out_signature="")
def SetRefusal(self, message):
    """From now on every start and stop is refused with `message`; an empty one lifts the refusal."""
    self.refuse = str(message)
