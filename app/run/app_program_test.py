#!/usr/bin/python3
"""The desktop app as a person's desktop runs it, driven from outside through WebKit's WebDriver:
the built front end from the embedded table, its content policy, the page bridge, the storage that
outlives a run, and a link that leaves the app for the desktop's opener. Run inside gui-session, in
a network namespace; the program must be a test build (OVIK_APP_AUTOMATION), which lets the driver
in.

app_program_test.py APP_BINARY"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import warnings

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.webkitgtk.options import Options

# Debian's Selenium warns about its own WebKitGTK driver class at every start.
warnings.simplefilter("ignore", DeprecationWarning)

APP = os.path.realpath(sys.argv[1])
DRIVER = "/usr/bin/WebKitWebDriver"
LIMIT_S = 60.0
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The test build's web app channel: an HTTPS host on loopback whose authority the app is told to
# trust (SSL_CERT_FILE), as every OpenSSL client of the test build is.
CHANNEL_PORT = 18473


def wait_for(what, predicate, timeout=LIMIT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Opener:
    """The desktop's default handler for web, mail and phone links, as GIO finds it: a desktop
    entry of our own in the user's data folder that records every address it is given."""

    def __init__(self):
        data = os.environ["XDG_DATA_HOME"]
        config = os.environ["XDG_CONFIG_HOME"]
        self.log = os.path.join(data, "opened.txt")
        record = os.path.join(data, "record-url")
        with open(record, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.log}'\n")
        os.chmod(record, 0o755)
        apps = os.path.join(data, "applications")
        os.makedirs(apps, exist_ok=True)
        schemes = ["http", "https", "mailto", "tel"]
        with open(os.path.join(apps, "ovik-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opener stand-in\n"
                    f"Exec={record} %u\nNoDisplay=true\n"
                    "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=ovik-opener.desktop\n" for s in schemes))

    def opened(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


def start_app(binary=APP):
    options = Options()
    options.binary_location = binary
    options.add_argument("--automation")
    options.set_capability("browserName", "Saltwhistler")
    driver = webdriver.WebKitGTK(executable_path=DRIVER, options=options, service_log_path=os.devnull)
    driver.set_script_timeout(LIMIT_S)
    return driver


def invoke(driver, command, args):
    """One call through the page bridge, as the page sees it: {ok: answer} or {err: what it
    rejected with, type: its type}."""
    return driver.execute_async_script(
        """const [command, args, done] = arguments;
        window.__OVIK_SHELL__.invoke(command, args).then(
            (ok) => done({ok}), (err) => done({err, type: typeof err}));""", command, args)


def first_view(driver):
    # The front end's own first render: the line the page draws before any script runs
    # (data-page-start) is not it.
    return driver.execute_script("const r = document.getElementById('root');"
                                 "return r && r.childElementCount > 0 && !r.querySelector('[data-page-start]');")


def pids():
    return [int(e) for e in os.listdir("/proc") if e.isdigit()]


def exe_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def children_of(pid):
    out = []
    for p in pids():
        try:
            with open(f"/proc/{p}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    out.append(p)
        except OSError:
            pass
    return out


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return f.read().decode(errors="replace").split("\0")


def has_owner(name):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                         capture_output=True, text=True)
    return "true" in out.stdout


def port_open(port):
    import socket
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class Peers:
    """The stand-ins the add-ons reach: a notification daemon on the private session bus and the
    web app channel's HTTPS host."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp()
        self.children = []
        self.notify_log = os.path.join(self.tmp, "notifications.log")
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", self.notify_log])
        self.files = os.path.join(self.tmp, "files")
        self.certs = os.path.join(self.tmp, "certs")
        os.makedirs(os.path.join(self.files, "web", "stable"))
        os.makedirs(self.certs)
        with open(os.path.join(self.files, "web", "stable", "hello.json"), "w") as f:
            f.write('{"hello": "from the channel"}')
        self.spawn(["/usr/bin/python3", os.path.join(ROOT, "testing", "fake_release_host.py"), str(CHANNEL_PORT),
                    self.files, self.certs], stderr=subprocess.DEVNULL)
        wait_for("the notification daemon", lambda: has_owner("org.freedesktop.Notifications"))
        wait_for("the channel", lambda: port_open(CHANNEL_PORT))
        os.environ["SSL_CERT_FILE"] = os.path.join(self.certs, "ca.pem")

    def spawn(self, args, **kwargs):
        self.children.append(subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, **kwargs))

    def notifications(self):
        try:
            with open(self.notify_log) as f:
                return [line for line in f.read().splitlines() if " Notify " in line]
        except FileNotFoundError:
            return []

    def close(self):
        for child in self.children:
            child.terminate()
            child.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


PEERS = None


def setUpModule():
    global PEERS
    PEERS = Peers()


def tearDownModule():
    PEERS.close()


class AppProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opener = Opener()
        cls.peers = PEERS

    def setUp(self):
        self.driver = start_app()
        wait_for("the front end's first view", lambda: first_view(self.driver))

    def tearDown(self):
        try:
            self.driver.quit()
        except Exception:
            pass

    def test_the_built_front_end_loads_without_a_policy_violation_or_an_error(self):
        d = self.driver
        self.assertEqual(d.title, "Saltwhistler")
        self.assertEqual(d.current_url, "app://localhost/index.html")
        self.assertEqual(len(d.window_handles), 1)
        rect = d.get_window_rect()
        self.assertEqual((rect["width"], rect["height"]), (800, 600))
        # Nothing the build put into the page was blocked: every script is the app's own and ran
        # (the first view is the front end's, not its error page), every style sheet of the app's
        # origin and the page's inline style (with its nonce) are in force.
        scripts = d.execute_script("return [...document.scripts].map((s) => s.src).filter((s) => s);")
        self.assertTrue(scripts and all(s.startswith("app://localhost/assets/") for s in scripts), scripts)
        sheets = d.execute_script(
            """return [...document.styleSheets].filter((s) => !s.href || s.href.startsWith('app://'))
                   .map((s) => [s.href, s.cssRules.length]);""")
        self.assertIn([None, 1], sheets)
        self.assertTrue(any(href and href.endswith(".css") and rules > 0 for href, rules in sheets), sheets)
        self.assertEqual(d.execute_script("return document.querySelectorAll('[role=alert]').length;"), 0)
        self.assertTrue(d.execute_script("return window.__OVIK_DESKTOP__ === true && !!window.__OVIK_OS__.arch;"))

    def test_an_inline_script_the_policy_does_not_hash_is_blocked(self):
        # An inline script that may run runs as it is inserted; the report of its refusal comes after.
        result = self.driver.execute_async_script(
            """const done = arguments[0];
            document.addEventListener('securitypolicyviolation', (e) => {
              if (e.violatedDirective.startsWith('script-src'))
                done({ran: window.__inlineRan === true, seen: e.violatedDirective});
            });
            const s = document.createElement('script');
            s.textContent = 'window.__inlineRan = true;';
            document.head.appendChild(s);""")
        self.assertFalse(result["ran"], result)

    def test_the_bridge_answers_fails_with_its_sentence_and_knows_no_unknown_name(self):
        d = self.driver
        answer = invoke(d, "plugin:event|listen", {"event": "flood-alarm", "target": {"kind": "Any"},
                                                    "handler": 1})
        self.assertIsInstance(answer.get("ok"), int, answer)
        self.assertEqual(invoke(d, "plugin:event|listen", {"handler": 1}),
                         {"err": "invalid args `event` for command `plugin:event|listen`: "
                                 "command plugin:event|listen missing required key event", "type": "string"})
        # The app's own commands reach their dispatcher.
        self.assertEqual(invoke(d, "macos_current_position", {}),
                         {"err": "Native location is only implemented on macOS.", "type": "string"})
        self.assertIn("10.77.0.1", invoke(d, "local_ipv4s", {}).get("ok"))
        self.assertEqual(invoke(d, "no_such_command", {}),
                         {"err": "Command no_such_command not found", "type": "string"})
        self.assertEqual(invoke(d, "plugin:os|hostname", {}),
                         {"err": "Command plugin:os|hostname not allowed by ACL", "type": "string"})

    def test_an_event_sent_by_native_code_reaches_a_page_listener(self):
        d = self.driver
        d.execute_async_script(
            """const done = arguments[0];
            window.__received = [];
            const shell = window.__OVIK_SHELL__;
            const handler = shell.registerCallback((m) => window.__received.push(m));
            shell.invoke('plugin:event|listen', {event: 'shelly-local-event', target: {kind: 'Any'}, handler})
                .then(() => done(null));""")
        # A sensor on the LAN reports to the app's webhook receiver, which runs on the app's run
        # time: its event crosses to the main thread and into the page.
        url = "http://127.0.0.1:3030/api/shelly?event=flood.alarm&vid=v1&device=shelly-1"
        reply = wait_for("the webhook receiver", lambda: self.post(url))
        self.assertEqual(reply, "OK")
        received = wait_for("the page's listener", lambda: d.execute_script("return window.__received;"))
        self.assertEqual(received[0]["event"], "shelly-local-event")
        self.assertEqual(received[0]["payload"], {"event": "flood.alarm", "vid": "v1", "device": "shelly-1",
                                                  "ip": "127.0.0.1"})

    @staticmethod
    def post(url):
        try:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(urllib.request.Request(url, method="POST", data=b""), timeout=10) as r:
                return r.read().decode()
        except OSError:
            return None

    def test_a_link_to_the_web_goes_to_the_desktops_opener_never_the_top_frame(self):
        d = self.driver
        before = len(self.opener.opened())
        d.execute_script(
            """const a = document.createElement('a');
            a.id = 'ovik-test-link'; a.href = 'https://example.org/help?x=1'; a.textContent = 'help';
            a.style = 'position:fixed;top:10px;left:10px;font-size:40px;z-index:99999;background:#fff';
            document.body.appendChild(a);""")
        d.find_element(By.ID, "ovik-test-link").click()
        wait_for("the opener", lambda: len(self.opener.opened()) > before)
        self.assertEqual(self.opener.opened()[-1], "https://example.org/help?x=1")
        self.assertEqual(d.current_url, "app://localhost/index.html")


    def test_the_pages_process_runs_with_the_engine_settings(self):
        app = os.path.realpath(APP)
        # The program this test's driver started: the previous test's may still be ending, and
        # another run's may be alive beside it.
        programs = [p for p in children_of(self.driver.service.process.pid) if exe_of(p) == app]
        self.assertEqual(len(programs), 1, programs)
        pages = [p for p in children_of(programs[0]) if "WebKitWebProcess" in exe_of(p)]
        self.assertTrue(pages)
        for page in pages:
            self.assertIn("JSC_thresholdForJITAfterWarmUp=5000", environment_of(page))

    def test_the_gate_refuses_what_the_app_does_not_grant(self):
        d = self.driver
        self.assertEqual(invoke(d, "plugin:window|set_title", {"value": "x"}),
                         {"err": "Command plugin:window|set_title not allowed by ACL", "type": "string"})
        self.assertEqual(invoke(d, "plugin:shell|execute", {"program": "sh", "args": []}),
                         {"err": "Command plugin:shell|execute not allowed by ACL", "type": "string"})

    def test_shell_open_hands_a_web_link_to_the_opener_and_refuses_a_file(self):
        d = self.driver
        before = len(self.opener.opened())
        self.assertEqual(invoke(d, "plugin:shell|open", {"path": "https://example.org/manual"}), {"ok": None})
        wait_for("the opener", lambda: len(self.opener.opened()) > before)
        self.assertEqual(self.opener.opened()[-1], "https://example.org/manual")
        self.assertEqual(invoke(d, "plugin:shell|open", {"path": "file:///etc/passwd"}),
                         {"err": "Scoped command argument at position 0 must match regex validation "
                                 r"^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+", "type": "string"})
        self.assertEqual(self.opener.opened()[-1], "https://example.org/manual")

    def test_a_notification_of_the_page_reaches_the_desktops_daemon(self):
        d = self.driver
        self.assertEqual(invoke(d, "plugin:notification|is_permission_granted", {}), {"ok": True})
        shown = d.execute_async_script(
            """const done = arguments[0];
            const n = new Notification('Flood alarm', {body: 'Water in the bilge'});
            n.onshow = () => done([Notification.permission, 'shown']);
            n.onerror = () => done([Notification.permission, 'error']);""")
        self.assertEqual(shown, ["granted", "shown"])
        self.assertEqual(invoke(d, "plugin:notification|notify", {"options": {"title": "Anchor drag", "body": "30 m"}}),
                         {"ok": None})
        lines = wait_for("both notifications", lambda: len(self.peers.notifications()) >= 2 and self.peers.notifications())
        self.assertIn('"Flood alarm" "Water in the bilge"', lines[0])
        self.assertIn('"Anchor drag" "30 m"', lines[1])

    def test_an_https_fetch_reaches_the_host_and_plain_http_is_out_of_scope(self):
        d = self.driver
        url = f"https://127.0.0.1:{CHANNEL_PORT}/web/stable/hello.json"
        result = d.execute_async_script(
            """const [url, done] = arguments;
            const shell = window.__OVIK_SHELL__;
            (async () => {
              const rid = await shell.invoke('plugin:http|fetch',
                  {clientConfig: {method: 'GET', url, headers: [['Accept', 'application/json']], data: null}});
              const answer = await shell.invoke('plugin:http|fetch_send', {rid});
              const body = await shell.invoke('plugin:http|fetch_read_body', {rid: answer.rid});
              return {status: answer.status, body};
            })().then(done, (e) => done({err: String(e)}));""", url)
        self.assertEqual(result, {"status": 200, "body": '{"hello": "from the channel"}'})
        plain = f"http://127.0.0.1:{CHANNEL_PORT}/web/stable/hello.json"
        self.assertEqual(invoke(d, "plugin:http|fetch", {"clientConfig": {"method": "GET", "url": plain, "headers": [],
                                                                          "data": None}}),
                         {"err": f"url not allowed on the configured scope: {plain}", "type": "string"})

    def test_the_sign_in_listener_catches_a_redirect_from_a_browser_with_its_fragment(self):
        d = self.driver
        d.execute_async_script(
            """const done = arguments[0];
            window.__redirects = [];
            const shell = window.__OVIK_SHELL__;
            const handler = shell.registerCallback((m) => window.__redirects.push(m.payload));
            shell.invoke('plugin:event|listen', {event: 'oauth://url', target: {kind: 'Any'}, handler})
                .then(() => done(null));""")
        # The attempt's state goes with it: its own redirect ends the listener.
        port = invoke(d, "plugin:oauth|start", {"config": {"ports": [14205], "response": "Signed in.", "state": "s1"}})
        self.assertEqual(port, {"ok": 14205})
        # A real browser follows the redirect: its fragment never reaches a server, the page sends
        # it back.
        fragment = "http://127.0.0.1:14205/callback?state=s1#access_token=t0k"
        page = self.browse(fragment)
        wait_for("the redirect", lambda: d.execute_script("return window.__redirects;"))
        self.assertEqual(d.execute_script("return window.__redirects;"), [fragment])
        self.assertIn("Signed in.", page)
        # One redirect only: the listener has closed.
        wait_for("the listener to close", lambda: not port_open(14205))
        # A redirect with its answer in the query, on a listener started afresh.
        self.assertEqual(invoke(d, "plugin:oauth|start", {"config": {"ports": [14205], "response": "ok", "state": "s2"}}),
                         {"ok": 14205})
        query = "http://127.0.0.1:14205/?code=c0de&state=s2"
        self.browse(query)
        wait_for("the second redirect", lambda: len(d.execute_script("return window.__redirects;")) > 1)
        self.assertEqual(d.execute_script("return window.__redirects;"), [fragment, query])
        wait_for("the listener to close again", lambda: not port_open(14205))
        # A cancelled listener closes without a redirect.
        self.assertEqual(invoke(d, "plugin:oauth|start", {"config": {"ports": [14205], "response": "ok"}}), {"ok": 14205})
        self.assertEqual(invoke(d, "plugin:oauth|cancel", {"port": 14205}), {"ok": None})
        wait_for("the cancelled listener to close", lambda: not port_open(14205))

    @staticmethod
    def browse(url):
        """The page at `url` in a real browser, after its scripts ran."""
        return subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=10000",
                               "--dump-dom", url], capture_output=True, text=True, timeout=LIMIT_S).stdout


class Storage(unittest.TestCase):
    def test_local_storage_written_in_one_run_is_there_in_the_next(self):
        first = start_app()
        try:
            wait_for("the first run's page", lambda: first_view(first))
            first.execute_script("localStorage.setItem('ovik_test_kept', 'from the first run');")
            # The window closed as a person closes it: the app ends with it.
            first.close()
        finally:
            try:
                first.quit()
            except Exception:
                pass
        second = start_app()
        try:
            wait_for("the second run's page", lambda: first_view(second))
            self.assertEqual(second.execute_script("return localStorage.getItem('ovik_test_kept');"),
                             "from the first run")
        finally:
            second.quit()


class Updates(unittest.TestCase):
    """The updater on a copy of the app's program file, which it replaces."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.program = os.path.join(self.dir, "app")
        shutil.copy2(APP, self.program)
        with open(self.program, "rb") as f:
            self.original = f.read()
        self.next = os.path.join(PEERS.files, "web", "stable", "app-next")
        with open(self.next, "wb") as f:
            f.write(self.original + b"\n# 1.0.120\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def offer(self, key):
        sig = self.next + ".minisig"
        if os.path.exists(sig):
            os.remove(sig)
        # The trusted comment names what was signed, as a release's does.
        comment = f"file:app-linux-{os.uname().machine} version:1.0.120"
        subprocess.run(["minisign", "-S", "-s", key, "-m", self.next, "-x", sig, "-t", comment], check=True,
                       capture_output=True, input=b"")
        with open(sig) as f:
            signature = f.read()
        doc = {"version": "1.0.120", "notes": "Better anchor watch", "pub_date": "2026-12-01T10:00:00Z",
               "platforms": {f"linux-{os.uname().machine}": {
                   "url": f"https://127.0.0.1:{CHANNEL_PORT}/web/stable/app-next", "signature": signature}}}
        with open(os.path.join(PEERS.files, "web", "stable", "latest.json"), "w") as f:
            json.dump(doc, f)

    def install(self):
        driver = start_app(self.program)
        try:
            wait_for("the copy's first view", lambda: first_view(driver))
            return driver.execute_async_script(
                """const done = arguments[0];
                const shell = window.__OVIK_SHELL__;
                const events = [];
                (async () => {
                  const update = await shell.invoke('plugin:updater|check', {});
                  const onEvent = shell.registerCallback((m) => events.push(m.event));
                  await shell.invoke('plugin:updater|download_and_install', {rid: update.rid, onEvent});
                  return {version: update.version, events};
                })().then(done, (e) => done({err: String(e), events}));""")
        finally:
            driver.quit()

    def read_program(self):
        with open(self.program, "rb") as f:
            return f.read()

    def test_an_update_signed_with_the_apps_key_is_installed_with_progress(self):
        self.offer(os.path.join(ROOT, "testing", "update_keys", "updater.key"))
        self.assertEqual(self.install(), {"version": "1.0.120", "events": ["Started", "Progress", "Finished"]})
        with open(self.next, "rb") as f:
            self.assertEqual(self.read_program(), f.read())
        self.assertTrue(os.access(self.program, os.X_OK))

    def test_an_update_signed_with_another_key_is_refused_and_the_program_kept(self):
        other = os.path.join(self.dir, "other")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", other + ".pub", "-s", other + ".key"], check=True,
                       capture_output=True)
        self.offer(other + ".key")
        outcome = self.install()
        self.assertTrue(outcome.get("err", "").startswith("the update's signature does not verify"), outcome)
        self.assertEqual(self.read_program(), self.original)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2, warnings="ignore")
