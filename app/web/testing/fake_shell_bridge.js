// A stand-in for the desktop shell's command bridge, for tests in jsdom and in Chromium (as an init
// script, before any page script). It records every call, answers the commands the front end uses
// with the shapes the desktop app answers, and never dials any address itself. Tests steer it
// through window.__fakeShell.
(() => {
  const calls = [];
  const callbacks = new Map();
  const listeners = new Map();
  const requests = new Map();
  const cancels = new Map();
  let nextId = 1;

  const notFound = (command) => Promise.reject(`Command ${command} not found`);

  let httpRespond = () => ({status: 200, headers: [], body: ''});

  const answers = {
    lan_http_request: () => ({status: 200, body: '', headers: {}}),
    raw_linktap_post: () => '{"ret":0}',
    local_ipv4s: () => ['10.77.0.1'],
    get_local_ip: () => '10.77.0.1',
    default_gateways: () => ['10.77.0.2'],
    discover_gateway: () => [],
    read_nmea: () => '',
    start_nmea_listener: () => null,
    stop_nmea_listener: () => null,
    open_os_location_settings: () => null,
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
    'plugin:shell|open': () => null,
    'plugin:resources|close': () => null,
    'plugin:notification|is_permission_granted': () => true,
    'plugin:updater|check': () => null,
    'plugin:process|restart': () => null,
  };

  window.__OVIK_SHELL__ = {
    invoke(command, args) {
      calls.push({command, args: JSON.parse(JSON.stringify(args ?? {}))});
      const answer = answers[command];
      if (!answer) return notFound(command);
      try {
        return Promise.resolve(answer(args ?? {}));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    registerCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) { callbacks.delete(id); },
  };
  window.__OVIK_DESKTOP__ = true;
  window.__OVIK_OS__ = {arch: 'x86_64'};

  window.__fakeShell = {
    calls,
    /** Answers `command` with `respond(args)`; a thrown text or a rejection is the command's error. */
    answer(command, respond) { answers[command] = respond; },
    /** Answers every https request of the HTTP add-on with `respond(clientConfig)`. */
    answerHttp(respond) { httpRespond = respond; },
    /** Sends a native event to every listener of `event`, as the shell does for any window. */
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({event, id, payload});
      }
    },
    /** Calls a registered callback, as the native side does for progress reports. */
    callBack(id, message) { callbacks.get(id)?.(message); },
    listenerCount(event) { return [...listeners.values()].filter((l) => l.event === event).length; },
    callbackCount() { return callbacks.size; },
  };
})();
