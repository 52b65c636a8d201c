// The hub's console page. Every value that comes from the hub or the user is placed with
// textContent or DOM calls, never as markup, so a router name or log line cannot inject anything.
'use strict';

const KEY_STORE = 'sw_hub_key';
const DASH = '—';
const REFRESH_MS = 5000;

/**
 * The page's element of that id; the page holds every id this script names.
 * @param {string} id
 * @returns {HTMLElement}
 */
function $(id) {
  const node = document.getElementById(id);
  if (!node) throw new Error(`the console page has no #${id}`);
  return node;
}

/**
 * A form field of the page, read and set through its value.
 * @param {string} id
 * @returns {HTMLInputElement | HTMLSelectElement}
 */
const field = (id) => /** @type {HTMLInputElement | HTMLSelectElement} */ ($(id));

/**
 * Builds an element; string and number children become text nodes.
 * @param {string} tag
 * @param {Record<string, any> | null} props
 * @param {...(Node | string | number | boolean | null | undefined)} children
 * @returns {HTMLElement}
 */
function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(props || {})) {
    if (name === 'class') {
      node.className = value;
    } else if (name.startsWith('on')) {
      node.addEventListener(name.slice(2), value);
    } else {
      /** @type {Record<string, any>} */ (node)[name] = value;
    }
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

/**
 * @param {string} id
 * @param {unknown} value
 */
function setText(id, value) {
  $(id).textContent = value === null || value === undefined || value === '' ? DASH : String(value);
}

let memberKey = '';
try {
  memberKey = window.localStorage.getItem(KEY_STORE) || '';
} catch (_e) {
  memberKey = '';
}
let gpsFormTouched = false;

/**
 * A hub answer: its body is whatever the hub sent, and is looked at through isObject first.
 * @typedef {{status: number, ok: boolean, body: any}} Reply
 */

/**
 * One API call: the status, whether it was 2xx, and the body as JSON when it parses, else as text.
 * @param {string} path
 * @param {{method?: string, body?: unknown}} [options]
 * @returns {Promise<Reply>}
 */
async function api(path, options) {
  const opts = options || {};
  /** @type {Record<string, string>} */
  const headers = {};
  if (memberKey) headers['x-ovik-key'] = memberKey;
  /** @type {RequestInit} */
  const init = {method: opts.method || 'GET', headers, cache: 'no-store'};
  if (opts.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(opts.body);
  }
  const response = await fetch(path, init);
  const text = await response.text();
  /** @type {any} */
  let body = text;
  try {
    body = JSON.parse(text);
  } catch (_e) {
    body = text;
  }
  return {status: response.status, ok: response.ok, body};
}

/**
 * @param {unknown} v
 * @returns {v is Record<string, any>}
 */
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
/** @param {Reply} reply */
const errorText = (reply) => (isObject(reply.body) && typeof reply.body.error === 'string' ? reply.body.error : '');

// ---- banners

function clearBanners() {
  $('banners').replaceChildren();
}

/**
 * @param {string} colour
 * @param {string} text
 */
function addBanner(colour, text) {
  $('banners').append(el('div', {class: `banner ${colour}`}, text));
}

// ---- key

/**
 * @param {string} state
 * @param {string} message
 */
function setKeyState(state, message) {
  $('key-state').textContent = state;
  $('key-msg').textContent = message ? `· ${message}` : '';
}

function hideKeyedCards() {
  for (const id of ['card-valves', 'card-gps', 'card-routers', 'card-log']) $(id).hidden = true;
}

function resetKeyedFields() {
  for (const node of document.querySelectorAll('[data-keyed]')) node.textContent = DASH;
  $('hub-name').textContent = '';
}

function useKey() {
  const typed = field('key-input').value.trim();
  field('key-input').value = '';
  if (!typed) return;
  memberKey = typed;
  try {
    window.localStorage.setItem(KEY_STORE, typed);
  } catch (_e) {
    // storage may be unavailable; the key still works for this page
  }
  setKeyState('key set', 'checking…');
  refreshKeyed();
}

function clearKey() {
  memberKey = '';
  try {
    window.localStorage.removeItem(KEY_STORE);
  } catch (_e) {
    // nothing to forget
  }
  resetKeyedFields();
  hideKeyedCards();
  setKeyState('no key — read-only', '');
}

// ---- ping

async function loadPing() {
  const dot = $('dot');
  let reply;
  try {
    reply = await api('/api/hub/ping');
  } catch (_e) {
    reply = null;
  }
  clearBanners();
  const body = reply && isObject(reply.body) ? reply.body : null;
  if (!body) {
    dot.className = 'down';
    $('f-version').textContent = 'unreachable';
    return;
  }
  dot.className = body.ok === true ? 'up' : 'down';
  setText('f-version', body.version);
  if (body.registered === true) setText('f-registered', 'yes');
  else setText('f-registered', body.adoptable === true ? 'no — adoptable' : 'no');
  if (body.configDamaged === true) {
    addBanner('red', "⚠ This hub's configuration is damaged — restart its service to recover.");
  }
  if (body.registered !== true && body.adoptable === true) {
    addBanner('yellow', 'This hub is unclaimed and adoptable — add it from the Saltwhistler app on this network.');
  }
}

// ---- status

/** @param {unknown} secs */
function formatUptime(secs) {
  const s = Math.max(0, Math.floor(Number(secs) || 0));
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d >= 1) return `${d}d ${h}h`;
  if (s >= 3600) return `${h}h ${m}m`;
  return `${m}m`;
}

async function loadStatus() {
  if (!memberKey) return;
  let reply;
  try {
    reply = await api('/api/hub/status');
  } catch (_e) {
    setKeyState('key set', 'hub unreachable');
    return;
  }
  if (reply.status === 401 || reply.status === 403) {
    setKeyState('key set', `key rejected (${reply.status})`);
    $('card-gps').hidden = true;
    $('card-routers').hidden = true;
    return;
  }
  const s = reply.body;
  if (!reply.ok || !isObject(s)) {
    setKeyState('key set', `status failed (${reply.status})${errorText(reply) ? `: ${errorText(reply)}` : ''}`);
    return;
  }
  setKeyState('key active', `unlocked · ${s.name || ''}`);
  $('hub-name').textContent = s.name ? ` · ${s.name}` : '';
  setText('f-uptime', formatUptime(s.uptimeSecs));
  setText('f-platform', s.platform);
  setText('f-vid', s.vid);
  setText('f-hubid', s.hubId);
  setText('f-keys', s.keysSynced);
  const caps = Array.isArray(s.capabilities) ? s.capabilities.map(String) : [];
  if (s.shellyIngestArmed === true) caps.push('shelly-ingest');
  setText('f-caps', caps.length ? caps.join(', ') : 'none');
  if (typeof s.updateAvailable === 'string' && s.updateAvailable) {
    addBanner('yellow', `Update available: ${s.updateAvailable} (running ${s.version || ''}). Update from the app.`);
  }
  drawGps(s.gps);
  drawRouters(Array.isArray(s.routers) ? s.routers : []);
}

// ---- GPS source

/** @param {unknown} gps */
function drawGps(gps) {
  const summary = $('gps-summary');
  if (!isObject(gps)) {
    summary.replaceChildren(el('p', {class: 'muted'}, 'No GPS source configured yet.'));
  } else {
    const port = gps.port || 443;
    summary.replaceChildren(
      el(
        'div',
        {class: 'row'},
        el(
          'span',
          {class: gps.enabled === false ? 'pill' : 'pill on'},
          gps.enabled === false ? 'disabled' : 'configured',
        ),
        el('span', {}, `${String(gps.kind || '')} · ${String(gps.host || '')}:${port}`),
        gps.hasPassword === true
          ? el('span', {class: 'muted'}, 'sign-in saved')
          : el('span', {class: 'pill'}, 'no password'),
      ),
    );
    if (!gpsFormTouched) {
      field('gps-kind').value = gps.kind === 'nmea' ? 'nmea' : 'cradlepoint';
      field('gps-dev').value = gps.devId || '';
      field('gps-host').value = gps.host || '';
      field('gps-port').value = String(port);
      field('gps-proto').value = gps.protocol === 'udp' ? 'udp' : 'tcp';
      field('gps-user').value = gps.username || '';
    }
  }
  $('card-gps').hidden = false;
}

/** @param {Event} event */
async function saveGps(event) {
  event.preventDefault();
  const kind = field('gps-kind').value;
  let port = parseInt(field('gps-port').value, 10);
  if (!port) port = kind === 'nmea' ? 10110 : 443;
  /** @type {Record<string, string | number>} */
  const body = {
    kind,
    devId: field('gps-dev').value.trim(),
    host: field('gps-host').value.trim(),
    port,
    protocol: field('gps-proto').value,
    username: field('gps-user').value.trim(),
  };
  const password = field('gps-pass').value;
  if (password) body.password = password;
  $('gps-msg').textContent = 'saving…';
  let reply;
  try {
    reply = await api('/api/hub/gps', {method: 'POST', body});
  } catch (_e) {
    $('gps-msg').textContent = 'failed (unreachable)';
    return;
  }
  if (reply.ok) {
    $('gps-msg').textContent = 'saved';
    field('gps-pass').value = '';
    gpsFormTouched = false;
    loadStatus();
  } else {
    $('gps-msg').textContent = `failed (${reply.status}): ${errorText(reply)}`;
  }
}

// ---- routers

/** @param {Record<string, any>} state */
function gpsLine(state) {
  if (isObject(state.fix) && typeof state.fix.lat === 'number' && typeof state.fix.lon === 'number') {
    return `GPS fix ${state.fix.lat.toFixed(4)}, ${state.fix.lon.toFixed(4)}`;
  }
  if (state.gpsEnabled === true) return 'GPS on, no fix yet';
  return 'GPS off';
}

/** @param {unknown[]} routers */
function drawRouters(routers) {
  const list = $('routers');
  if (!routers.length) {
    list.replaceChildren(el('p', {class: 'muted'}, 'No managed routers yet.'));
  } else {
    list.replaceChildren(
      ...routers.filter(isObject).map((r) => {
        const state = isObject(r.state) ? r.state : null;
        const pills = [];
        if (state && typeof state.error === 'string' && state.error)
          pills.push(el('span', {class: 'pill bad'}, state.error));
        if (state?.okAtMs) pills.push(el('span', {class: 'pill on'}, 'reachable'));
        else if (!state) pills.push(el('span', {class: 'pill'}, 'not read yet'));
        const details = [];
        if (state && isObject(state.probe)) {
          const p = state.probe;
          const text = [p.model, p.firmware].filter((v) => typeof v === 'string' && v).join(' · ');
          if (text) details.push(el('div', {class: 'muted'}, text));
        }
        if (state && isObject(state.modem)) {
          const m = state.modem;
          const parts = [];
          if (m.carrier) parts.push(String(m.carrier));
          if (m.mode) parts.push(String(m.mode));
          if (typeof m.rsrp === 'number') parts.push(`RSRP ${m.rsrp} dBm`);
          if (parts.length) details.push(el('div', {class: 'muted'}, parts.join(' · ')));
        }
        if (state) details.push(el('div', {class: 'muted'}, gpsLine(state)));
        details.push(
          el(
            'div',
            {class: 'muted'},
            r.agentEnrolled === true ? 'reporting to the cloud' : 'no agent token — status is local only',
          ),
        );
        return el(
          'div',
          {class: 'item'},
          el(
            'div',
            {class: 'row'},
            el('span', {class: 'title'}, String(r.name || r.id || '')),
            el('span', {class: 'muted'}, `${String(r.vendor || '')} · ${String(r.host || '')}:${String(r.port || '')}`),
            ...pills,
          ),
          ...details,
        );
      }),
    );
  }
  $('card-routers').hidden = false;
}

// ---- valves

/** @param {HTMLInputElement} input */
function minutesOf(input) {
  const n = parseInt(input.value, 10);
  if (!n) return 5;
  return Math.min(1439, Math.max(1, n));
}

/**
 * @param {Record<string, string | number>} body
 * @param {string} question
 */
async function valveCommand(body, question) {
  if (!window.confirm(question)) return;
  const msg = $('valve-msg');
  msg.textContent = '';
  let reply;
  try {
    reply = await api('/api/hub/linktap/valve', {method: 'POST', body});
  } catch (_e) {
    msg.textContent = 'Command failed (unreachable)';
    return;
  }
  if (reply.ok) {
    setTimeout(loadValves, 1200);
  } else {
    msg.textContent = `Command failed (${reply.status}): ${errorText(reply)}`;
  }
}

async function loadValves() {
  if (!memberKey) return;
  let reply;
  try {
    reply = await api('/api/hub/linktap/state');
  } catch (_e) {
    return;
  }
  if (reply.status === 401 || reply.status === 403) {
    $('card-valves').hidden = true;
    return;
  }
  if (!reply.ok || !isObject(reply.body) || !Array.isArray(reply.body.valves)) return;
  const valves = reply.body.valves.filter(isObject);
  const list = $('valves');
  // Keep the minutes someone is typing across the periodic refresh.
  /** @type {Record<string, string>} */
  const typed = {};
  for (const input of list.querySelectorAll('input[data-dev]')) {
    const minutes = /** @type {HTMLInputElement} */ (input);
    typed[minutes.dataset.dev || ''] = minutes.value;
  }
  if (!valves.length) {
    list.replaceChildren(el('p', {class: 'muted'}, 'No valves configured on this hub.'));
  } else {
    list.replaceChildren(
      ...valves.map((v) => {
        const id = String(v.devId || '');
        const open = v.watering === true || v.watering === '1';
        const minutes = /** @type {HTMLInputElement} */ (
          el('input', {type: 'number', min: 1, max: 1439, value: id in typed ? typed[id] : '5'})
        );
        minutes.dataset.dev = id;
        minutes.style.width = '5rem';
        return el(
          'div',
          {class: 'item'},
          el(
            'div',
            {class: 'row'},
            el('span', {class: 'title'}, id),
            el('span', {class: open ? 'pill on' : 'pill'}, open ? 'OPEN' : 'CLOSED'),
            v.flow !== undefined && v.flow !== '' ? el('span', {class: 'muted'}, `${String(v.flow)} L/min`) : null,
          ),
          el(
            'div',
            {class: 'row'},
            minutes,
            el('span', {class: 'muted'}, 'min'),
            el(
              'button',
              {
                type: 'button',
                onclick: () => {
                  const n = minutesOf(minutes);
                  valveCommand(
                    {devId: id, action: 'open', durationSecs: n * 60, mode: 'normal'},
                    `Open valve ${id} for ${n} minutes? Water will flow.`,
                  );
                },
              },
              'Open',
            ),
            el(
              'button',
              {
                type: 'button',
                class: 'plain',
                onclick: () => valveCommand({devId: id, action: 'close'}, `Close valve ${id}?`),
              },
              'Close',
            ),
          ),
        );
      }),
    );
  }
  $('card-valves').hidden = false;
}

// ---- log

async function loadLogs() {
  if (!memberKey) return;
  let reply;
  try {
    reply = await api('/api/hub/logs');
  } catch (_e) {
    return;
  }
  if (!reply.ok || !isObject(reply.body)) return;
  const lines = typeof reply.body.lines === 'string' ? reply.body.lines : '';
  $('log-lines').textContent = lines.trim() ? lines : '(empty)';
  $('log-path').textContent = typeof reply.body.path === 'string' ? reply.body.path : '';
  $('card-log').hidden = false;
}

// ---- timing

function refreshKeyed() {
  return Promise.all([loadStatus(), loadValves(), loadLogs()]);
}

async function tick() {
  await loadPing();
  await loadStatus();
  await loadValves();
}

function start() {
  $('key-use').addEventListener('click', useKey);
  $('key-input').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') useKey();
  });
  $('key-clear').addEventListener('click', clearKey);
  $('log-refresh').addEventListener('click', loadLogs);
  $('gps-form').addEventListener('submit', saveGps);
  $('gps-form').addEventListener('input', () => {
    gpsFormTouched = true;
  });
  if (memberKey) setKeyState('key set', 'checking…');
  loadPing()
    .then(refreshKeyed)
    .finally(() => {
      setInterval(tick, REFRESH_MS);
    });
}

start();
