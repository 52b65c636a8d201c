// A stand-in for the desktop shell's command bridge, for tests in jsdom and in Chromium (as an init
// script, before any page script). It records every call and answers it, in this order: a test's
// own answer, the test host (window.__ovikTestHost: the virtual LAN, and in Chromium the test's
// answers on the Node side), else the shapes the desktop app answers. It never dials anything.
// Tests steer it through window.__fakeShell.
(() => {
  const calls = [];
  const callbacks = new Map();
  const listeners = new Map();
  const requests = new Map();
  const cancels = new Map();
  const answers = {};
  const oauthPorts = new Set();
  let nextId = 1;
  let httpRespond = () => ({status: 200, headers: [], body: ''});

  const defaults = {
    open_os_location_settings: () => null,
    start_nmea_listener: () => null,
    stop_nmea_listener: () => null,
    read_nmea: () => '',
    macos_current_position: () => Promise.reject('Native location is only implemented on macOS.'),
    hub_service_status: () => ({
      supported: true,
      installed: false,
      running: false,
      auto_start: false,
      auto_start_note: '',
      auto_start_off_blocked: '',
      start_blocked: '',
      detail: '',
    }),
    hub_service_start: () => 'Hub service started.',
    hub_service_stop: () => 'Hub service stopped.',
    hub_service_remove: () => 'Hub service stopped and removed.',
    'plugin:event|listen': ({event, handler}) => {
      const eventId = nextId++;
      listeners.set(eventId, {event, handler});
      return eventId;
    },
    'plugin:event|unlisten': ({eventId}) => {
      listeners.delete(eventId);
      return null;
    },
    'plugin:http|fetch': ({clientConfig}) => {
      const rid = nextId++;
      requests.set(rid, clientConfig);
      return rid;
    },
    'plugin:http|fetch_send': async ({rid}) => {
      // A cancel of the request ends a send still waiting for its answer, as the add-on's does.
      const cancelled = new Promise((_, reject) => cancels.set(rid, () => reject('Request cancelled')));
      const answer = await Promise.race([httpRespond(requests.get(rid)), cancelled]);
      cancels.delete(rid);
      const answerRid = nextId++;
      requests.set(answerRid, answer);
      return {status: answer.status, headers: answer.headers ?? [], rid: answerRid};
    },
    'plugin:http|fetch_read_body': ({rid}) => requests.get(rid)?.body ?? '',
    'plugin:http|fetch_cancel': ({rid}) => {
      cancels.get(rid)?.();
      return null;
    },
    'plugin:http|fetch_cancel_body': () => null,
    // The app's https command to a LAN device, once the test host passed its target: answered by
    // the same https handler as the HTTP add-on, with the command's own answer shape.
    lan_https_request: async ({url, method, headers, body}) => {
      const answer = await httpRespond({method, url, headers: Object.entries(headers ?? {}), data: body ?? null});
      const byName = {};
      for (const [name, value] of answer.headers ?? []) byName[name.toLowerCase()] = value;
      return {status: answer.status, body: answer.body ?? '', headers: byName};
    },
    'plugin:shell|open': () => null,
    // The sign-in redirect add-on: a listener per port until it is cancelled.
    'plugin:oauth|start': ({config}) => {
      const port = config?.ports?.[0] ?? 14205;
      oauthPorts.add(port);
      return port;
    },
    'plugin:oauth|cancel': ({port}) => {
      oauthPorts.delete(port);
      return null;
    },
    'plugin:resources|close': () => null,
    'plugin:notification|is_permission_granted': () => true,
    'plugin:notification|request_permission': () => 'granted',
    'plugin:notification|notify': () => null,
    'plugin:updater|check': () => null,
    'plugin:process|restart': () => null,
  };

  async function run(command, args) {
    if (Object.hasOwn(answers, command)) return answers[command](args);
    const host = window.__ovikTestHost;
    if (host) {
      const reply = await host(command, args);
      if (reply.answered) {
        if (reply.failed) throw reply.error;
        return reply.value;
      }
    }
    if (!Object.hasOwn(defaults, command)) throw `Command ${command} not found`;
    return defaults[command](args);
  }

  window.__OVIK_SHELL__ = {
    invoke(command, args) {
      const copy = JSON.parse(JSON.stringify(args ?? {}));
      calls.push({command, args: copy});
      return run(command, args ?? {});
    },
    registerCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  window.__OVIK_DESKTOP__ = true;
  window.__OVIK_OS__ = {arch: 'x86_64'};

  window.__fakeShell = {
    calls,
    /** Answers `command` with `respond(args)`; a thrown text or a rejection is the command's error. */
    answer(command, respond) {
      answers[command] = respond;
    },
    /** Fails `command` with its one sentence. */
    fail(command, sentence) {
      answers[command] = () => Promise.reject(sentence);
    },
    /** Answers every https request of the HTTP add-on with `respond(clientConfig)`. */
    answerHttp(respond) {
      httpRespond = respond;
    },
    /** Sends a native event to every listener of `event`, as the shell does for any window. */
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({event, id, payload});
      }
    },
    /**
     * A browser redirected to the loopback: delivered as "oauth://url" when the add-on listens on
     * the address's port, as it would be. Answers whether it was delivered.
     */
    redirect(url) {
      const port = Number(new URL(url).port);
      if (!oauthPorts.has(port)) return false;
      this.emit('oauth://url', url);
      return true;
    },
    /** The ports the redirect add-on listens on. */
    oauthPorts() {
      return [...oauthPorts];
    },
    /** Calls a registered callback, as the native side does for progress reports. */
    callBack(id, message) {
      callbacks.get(id)?.(message);
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => l.event === event).length;
    },
    callbackCount() {
      return callbacks.size;
    },
  };
})();
