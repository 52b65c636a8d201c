"""The helper's installation into a staging root: the program where the app starts it, and a
polkit action that names exactly that program, so pkexec finds the action and asks with its
message. Usage: install_test.py <cmake> <build dir> <helper path> <polkit actions dir>"""

import os
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

cmake, build, helper, actions = sys.argv[1:5]

with tempfile.TemporaryDirectory() as stage:
    subprocess.run([cmake, "--install", build, "--component", "hub_admin"], check=True,
                   env={**os.environ, "DESTDIR": stage}, stdout=subprocess.DEVNULL)

    program = stage + helper
    mode = os.stat(program).st_mode
    assert stat.S_ISREG(mode) and mode & stat.S_IXUSR, f"{program} is not an executable file"
    assert not mode & (stat.S_IWGRP | stat.S_IWOTH), f"{program} is writable by others"
    # The installed program is the helper: it answers a wrong call with its usage line.
    wrong = subprocess.run([program], capture_output=True, text=True)
    assert wrong.returncode != 0 and "usage: ovik-hub-admin" in wrong.stderr, wrong

    policy = os.path.join(stage + actions, "org.saltwhistler.hub-admin.policy")
    root = ET.parse(policy).getroot()
    found = root.findall("action")
    assert [a.get("id") for a in found] == ["org.saltwhistler.hub-admin"], found
    action = found[0]
    paths = [a.text for a in action.findall("annotate") if a.get("key") == "org.freedesktop.policykit.exec.path"]
    assert paths == [helper], paths
    defaults = {d.tag: d.text for d in action.find("defaults")}
    assert defaults == {"allow_any": "auth_admin", "allow_inactive": "auth_admin", "allow_active": "auth_admin"}, defaults
    assert action.findtext("message").strip(), "the action has no message"

print("installed helper and polkit action agree")
