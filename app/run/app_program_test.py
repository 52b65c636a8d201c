#!/usr/bin/python3
"""The desktop app as a person's desktop runs it, driven from outside through WebKit's WebDriver:
the built front end from the embedded table, its content policy, the page bridge, the storage that
outlives a run, and a link that leaves the app for the desktop's opener. Run inside gui-session, in
a network namespace; the program must be a test build (OVIK_APP_AUTOMATION), which lets the driver
in.

app_program_test.py APP_BINARY"""
import os
import sys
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


def start_app():
    options = Options()
    options.binary_location = APP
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
    return driver.execute_script("const r = document.getElementById('root'); return r && r.childElementCount > 0;")


class AppProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opener = Opener()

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
        result = self.driver.execute_async_script(
            """const done = arguments[0];
            const seen = [];
            document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
            const s = document.createElement('script');
            s.textContent = 'window.__inlineRan = true;';
            document.head.appendChild(s);
            setTimeout(() => done({ran: window.__inlineRan === true, seen}), 200);""")
        self.assertFalse(result["ran"])
        self.assertTrue(any(v.startswith("script-src") for v in result["seen"]), result)

    def test_the_bridge_answers_fails_with_its_sentence_and_knows_no_unknown_name(self):
        d = self.driver
        answer = invoke(d, "plugin:event|listen", {"event": "flood-alarm", "target": {"kind": "Any"},
                                                    "handler": 1})
        self.assertIsInstance(answer.get("ok"), int, answer)
        self.assertEqual(invoke(d, "plugin:event|listen", {"handler": 1}),
                         {"err": "invalid args `event` for command `plugin:event|listen`: "
                                 "command plugin:event|listen missing required key event", "type": "string"})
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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2, warnings="ignore")
