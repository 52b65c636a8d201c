// The Notifications tab: whether these settings follow the cloud, how alarms sound on this
// device, the member's own channels, offline and outage timings, a snooze, the per-mode alarm
// table, the destinations for other people and the vessel's integration.

import {useEffect, useState} from 'react';
import {
  MODE_ALARMS,
  type ModeAlarmTable,
  PRESENCE_MODES,
  parseModeAlarms,
  saveModeAlarms,
} from '../alarms/presence/presence_modes';
import {MODE_ALARM_LABELS, MODE_LABELS} from '../alarms/presence/texts';
import {config} from '../base/config';
import {messageOf} from '../base/errors';
import {emitSettingsUpdated, emitWindowEvent} from '../base/events';
import {localStore} from '../base/storage';
import {useStoredText} from '../base/use_stored';
import {useWindowEvent} from '../base/use_window_event';
import type {AccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {confirmContactVerification, startContactVerification} from '../cloud/contact_verification';
import {ALERT_CATEGORIES, categoryLabel} from '../vessel/alert_categories';
import {DEMO_VEHICLE_ID, isDemoEmail} from '../vessel/demo';
import {
  clearPendingPersonalPush,
  isNotifSyncOn,
  notifShadowDiffers,
  readNotifShadow,
  restoreNotifShadow,
  setNotifSync,
} from '../vessel/notif_sync';
import {can} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {syncRootToActiveVehicle} from '../vessel/vehicle_manager';
import {readVehiclesMap} from '../vessel/vessel_keys';
import {CodeEntryRow} from './CodeEntryRow';
import {ErrorLine} from './ErrorLine';
import {IntegrationsPanel} from './IntegrationsPanel';
import {
  addNotifyEndpoint,
  CALL_DELAYS,
  CHANNEL_ICONS,
  CHANNEL_LABELS,
  type Channel,
  findMemberEndpoint,
  markEndpointVerified,
  type NotifyEndpoint,
  type OwnChannel,
  othersEndpoints,
  parseNotifyEndpoints,
  removeNotifyEndpoint,
  setCallDelay,
  setOwnChannel,
  toggleEndpointCategory,
  toggleOwnCategory,
} from './notify_endpoints';
import {
  OFFLINE_DEVICE_KEY,
  OFFLINE_FLOORS,
  OFFLINE_HUB_KEY,
  OUTAGE_MIN_KEY,
  readOfflineMinutes,
  readOutageMinutes,
  requestEmailConsent,
  SNOOZE_KEY,
  snoozedUntil,
  useNotifyEndpoints,
} from './notify_settings';
import type {SettingsField, SettingsRecord} from './settings_record';

export interface NotificationsTabProps {
  record: SettingsRecord;
  setField: <F extends SettingsField>(field: F, value: SettingsRecord[F]) => void;
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  activeId: string;
  cloud?: CloudCallOptions;
}

const OFFLINE_CHOICES = [
  [10, '10 minutes'],
  [30, '30 minutes'],
  [60, '1 hour'],
  [120, '2 hours'],
  [360, '6 hours (default)'],
  [720, '12 hours'],
  [1440, '24 hours'],
] as const;
const OUTAGE_CHOICES = [
  [1, '1 minute'],
  [5, '5 minutes'],
  [10, '10 minutes (default)'],
  [30, '30 minutes'],
  [60, '1 hour'],
] as const;
const SNOOZE_TICK_MS = 30000;

function MinutesChoice({
  label,
  help,
  choices,
  value,
  onChoose,
}: {
  label: string;
  help: string;
  choices: readonly (readonly [number, string])[];
  value: number;
  onChoose: (minutes: number) => void;
}) {
  const shown = choices.some(([m]) => m === value) ? choices : [...choices, [value, `${value} minutes`] as const];
  return (
    <label className="form-label">
      {label}
      <select className="form-input" value={value} onChange={(event) => onChoose(Number(event.target.value))}>
        {shown.map(([minutes, text]) => (
          <option key={minutes} value={minutes}>
            {text}
          </option>
        ))}
      </select>
      <span className="settings-muted">{help}</span>
    </label>
  );
}

const storeMinutes = (key: string, minutes: number) => {
  localStore.setText(key, String(minutes));
  emitSettingsUpdated();
};

function OfflineAlerts() {
  const hub = readOfflineMinutes('hub', useStoredText(OFFLINE_HUB_KEY));
  const device = readOfflineMinutes('device', useStoredText(OFFLINE_DEVICE_KEY));
  const outage = readOutageMinutes(useStoredText(OUTAGE_MIN_KEY));
  const snoozeText = useStoredText(SNOOZE_KEY);
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), SNOOZE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  useWindowEvent('settings_updated', () => setNow(Date.now()));
  const until = snoozedUntil(snoozeText, now);
  const snooze = (hours: number) => {
    localStore.setText(SNOOZE_KEY, String(Date.now() + hours * 3_600_000));
    emitSettingsUpdated();
  };
  const time =
    until === null ? '' : new Date(until).toLocaleTimeString(undefined, {hour: 'numeric', minute: '2-digit'});
  return (
    <section className="glass-card">
      <h3>Offline alerts</h3>
      <p>
        The hub checks in every three hours and keeps a live connection in between; devices report through it. When one
        goes quiet longer than the time below, you get an offline alert — a silent boat can be a sign of trouble.
        Battery-powered sensors that sleep between events (like the flood sensor) are quiet by nature: you hear about
        one only after a full day without a word.
      </p>
      <MinutesChoice
        label="Hub offline"
        help="Time before you're notified that the vessel's hub stopped reporting."
        choices={OFFLINE_CHOICES.filter(([m]) => m >= OFFLINE_FLOORS.hub)}
        value={hub}
        onChoose={(m) => storeMinutes(OFFLINE_HUB_KEY, m)}
      />
      <MinutesChoice
        label="Device offline"
        help="Time before you're notified that any other reporting device went quiet — the LinkTap gateway, routers, and powered sensors alike."
        choices={OFFLINE_CHOICES.filter(([m]) => m >= OFFLINE_FLOORS.device)}
        value={device}
        onChoose={(m) => storeMinutes(OFFLINE_DEVICE_KEY, m)}
      />
      <MinutesChoice
        label="Short internet outages"
        help="Internet outages shorter than this are shown greyed in the router's outage history, so a brief blip does not read like a real outage. They are still listed, and they still count toward the uptime figure."
        choices={OUTAGE_CHOICES}
        value={outage}
        onChoose={(m) => storeMinutes(OUTAGE_MIN_KEY, m)}
      />
      <h4>Snooze alerts</h4>
      {until === null ? (
        <>
          <p>
            Quiet non-critical alerts for a while (planned work, a known outage). Flood, security, and anchor alarms
            always sound through it.
          </p>
          {[1, 8, 24].map((hours) => (
            <button key={hours} type="button" className="btn-secondary" onClick={() => snooze(hours)}>
              {hours}h
            </button>
          ))}
        </>
      ) : (
        <>
          <p>Non-critical alerts are silent until {time}. Flood, security, and anchor alarms still sound.</p>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              localStore.setText(SNOOZE_KEY, '');
              emitSettingsUpdated();
            }}
          >
            Resume alerts
          </button>
        </>
      )}
    </section>
  );
}

function CloudSyncChoice({vesselName, activeId}: {vesselName: string; activeId: string}) {
  const [on, setOn] = useState(isNotifSyncOn);
  const [choosing, setChoosing] = useState(false);
  useWindowEvent('settings_updated', () => setOn(isNotifSyncOn()));
  const turnOn = (keepCloud: boolean) => {
    if (keepCloud) restoreNotifShadow(activeId);
    syncRootToActiveVehicle();
    setNotifSync(true);
    if (keepCloud) for (const vid of Object.keys(readVehiclesMap())) clearPendingPersonalPush(vid);
    // The demo vessel is never pushed, so a push waiting for it would hold back its cloud values for good.
    else clearPendingPersonalPush(DEMO_VEHICLE_ID);
    setChoosing(false);
    setOn(true);
    emitSettingsUpdated();
  };
  const chooseSync = () => {
    if (notifShadowDiffers(activeId)) setChoosing(true);
    else turnOn(false);
  };
  const chooseLocal = () => {
    setNotifSync(false);
    setOn(false);
    emitSettingsUpdated();
  };
  const count = (text: string | null | undefined) => {
    const n = parseNotifyEndpoints(text ?? '').length;
    return `${n} notification ${n === 1 ? 'destination' : 'destinations'}`;
  };
  const shadow = readNotifShadow(activeId) ?? {};
  const versions = [
    {
      title: 'This device',
      note: 'What you see below now.',
      endpoints: localStore.text('sh_notify_endpoints'),
      hub: localStore.text(OFFLINE_HUB_KEY),
      device: localStore.text(OFFLINE_DEVICE_KEY),
    },
    {
      title: 'The cloud',
      note: 'Set aside while you were local only.',
      endpoints: shadow.sh_notify_endpoints,
      hub: shadow.sh_offline_hub_mins ?? null,
      device: shadow.sh_offline_device_mins ?? null,
    },
  ];
  return (
    <section className="glass-card">
      <h3>Notification cloud sync</h3>
      <p>
        Should the settings below — who gets alerted, and the offline-alert timings — be shared with your other devices
        through the cloud? Alarms on this device (sound, volume, repeat) are always local either way.
      </p>
      <label>
        <input type="radio" name="notif-sync" checked={on} onChange={chooseSync} /> Sync with the cloud
        <span className="settings-muted">
          {' '}
          Change them on any device and every device follows. This is the default.
        </span>
      </label>
      <label>
        <input type="radio" name="notif-sync" checked={!on} onChange={chooseLocal} /> Local only
        <span className="settings-muted">
          {' '}
          Nothing set below leaves this device, and a change made on another device is set aside instead of applied
          here. Turning sync back on asks which version to keep.
        </span>
      </label>
      {!on && <p>Local only — these settings apply to {vesselName} on this device alone.</p>}
      {choosing && (
        <div className="settings-confirm" role="dialog" aria-label="Two versions to choose from">
          <h4>Two versions to choose from</h4>
          <p>
            {vesselName}'s notification settings changed elsewhere while this device was local only. Turning sync on
            keeps one version and discards the other.
          </p>
          {versions.map((v) => (
            <div key={v.title} className="settings-block">
              <strong>{v.title}</strong> <span className="settings-muted">{v.note}</span>
              <div>{count(v.endpoints)}</div>
              <div>Hub offline after {readOfflineMinutes('hub', v.hub)} min</div>
              <div>Device offline after {readOfflineMinutes('device', v.device)} min</div>
            </div>
          ))}
          <button type="button" className="btn-secondary" onClick={() => setChoosing(false)}>
            Stay local only
          </button>
          <button type="button" className="btn-secondary" onClick={() => turnOn(true)}>
            Use the cloud version
          </button>
          <button type="button" className="btn-primary" onClick={() => turnOn(false)}>
            Keep this device's, overwrite the cloud
          </button>
          <p className="settings-muted">
            Overwriting replaces the cloud copy on every device you're signed in on. Your answer covers all of your
            vehicles; the comparison above is {vesselName}'s.
          </p>
        </div>
      )}
    </section>
  );
}

function DeviceAlarms({record, setField}: Pick<NotificationsTabProps, 'record' | 'setField'>) {
  return (
    <section className="glass-card">
      <h3>Alarms on this device</h3>
      <label>
        <input
          type="checkbox"
          aria-label="Alarms on this device"
          checked={record.notificationsEnabled}
          onChange={(event) => setField('notificationsEnabled', event.target.checked)}
        />{' '}
        {record.notificationsEnabled ? 'ENABLED' : 'DISABLED'}
      </label>
      <p className="settings-muted">
        Sound played by this phone or computer while the app is open. Which alerts reach you — here or anywhere else —
        is set under “Who gets alerted”.
      </p>
      <label className="form-label">
        Warning Alarm Sound
        <select
          className="form-input"
          value={record.alarmSound}
          onChange={(event) => setField('alarmSound', event.target.value)}
        >
          <option value="siren">🚨 Siren (Loud)</option>
          <option value="beep">⚠️ Beep (Standard)</option>
          <option value="off">🔇 Silent</option>
        </select>
      </label>
      <label className="form-label">
        Alarm Repeat
        <select
          className="form-input"
          value={record.alarmRepeatInterval}
          onChange={(event) =>
            setField('alarmRepeatInterval', event.target.value as SettingsRecord['alarmRepeatInterval'])
          }
        >
          <option value="until">Until silenced</option>
          <option value="once">Once</option>
          <option value="5">Every 5 Seconds</option>
          <option value="15">Every 15 Seconds</option>
          <option value="30">Every 30 Seconds</option>
          <option value="60">Every 60 Seconds</option>
        </select>
      </label>
      <label className="form-label">
        Alarm Volume {Math.round(record.alarmVolume * 100)}%
        <input
          type="range"
          min={0.1}
          max={1}
          step={0.1}
          value={record.alarmVolume}
          onChange={(event) => setField('alarmVolume', Number(event.target.value))}
        />
      </label>
    </section>
  );
}

interface OwnRow {
  channel: Channel;
  icon: string;
  label: string;
  address: string | null;
  verified: boolean;
  sub: string;
}

function MyNotifications({
  uid,
  email,
  account,
  endpoints,
  persist,
}: {
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  endpoints: NotifyEndpoint[];
  persist: (list: NotifyEndpoint[]) => void;
}) {
  const [open, setOpen] = useState<Channel | null>(null);
  const messaging = account?.contact?.messaging === 'whatsapp' ? 'whatsapp' : 'sms';
  const mobile = account?.contact?.mobile || null;
  const mobileVerified = account?.contact?.verified.mobile === true;
  const rows: OwnRow[] = [
    {
      channel: 'push',
      icon: '📱',
      label: 'App notification',
      address: uid,
      verified: true,
      sub: uid ? 'This device and any others you sign in on' : 'Sign in to use this',
    },
    {
      channel: 'email',
      icon: '✉️',
      label: 'Email',
      address: email,
      verified: true,
      sub: email ?? 'No email address on your account',
    },
    {
      channel: messaging,
      icon: messaging === 'whatsapp' ? '🟢' : '💬',
      label: 'Messages',
      address: mobile,
      verified: mobileVerified,
      sub: mobile
        ? `${mobile} · ${messaging === 'whatsapp' ? 'WhatsApp' : 'SMS'}`
        : 'Add a mobile number in Account details',
    },
  ];
  const apply = (change: {endpoints: NotifyEndpoint[]; error: string | null}) => {
    // A refused change leaves the list as it was.
    if (change.error === null) persist(change.endpoints);
    return change.error === null;
  };
  return (
    <section className="glass-card">
      <h3>My notifications</h3>
      <p>The ways this boat reaches you, wherever you are.</p>
      {rows.map((row) => {
        const own: OwnChannel = {uid: uid ?? '', channel: row.channel, address: row.address, verified: row.verified};
        const entry = findMemberEndpoint(endpoints, uid, row.channel);
        const on = (entry?.categories.length ?? 0) > 0;
        const n = entry?.categories.length ?? 0;
        return (
          <div key={row.label} className="settings-block">
            <div className="settings-row">
              <span>{row.icon}</span>
              <strong>{row.label}</strong>
              <span className="settings-muted">{row.sub}</span>
              <input
                type="checkbox"
                aria-label={row.label}
                checked={on}
                disabled={!row.address || !uid}
                onChange={(event) => {
                  if (apply(setOwnChannel(endpoints, own, event.target.checked)) && event.target.checked)
                    setOpen(row.channel);
                }}
              />
              {on && (
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => setOpen(open === row.channel ? null : row.channel)}
                >
                  {n === ALERT_CATEGORIES.length ? 'Everything' : `${n} of ${ALERT_CATEGORIES.length}`}{' '}
                  {open === row.channel ? '▴' : '▾'}
                </button>
              )}
              {on && entry?.verified !== true && (
                <span
                  className="status-chip"
                  title="This number hasn't confirmed yet — it won't receive alerts until it does."
                >
                  Awaiting confirmation
                </span>
              )}
            </div>
            {on && open === row.channel && (
              <ul className="settings-list">
                {ALERT_CATEGORIES.map((category) => (
                  <li key={category.key}>
                    <label>
                      <input
                        type="checkbox"
                        checked={entry?.categories.includes(category.key) ?? false}
                        onChange={(event) =>
                          apply(toggleOwnCategory(endpoints, own, category.key, event.target.checked))
                        }
                      />{' '}
                      {category.label} via {row.label}
                    </label>
                  </li>
                ))}
              </ul>
            )}
            {row.channel === 'sms' && (
              <p className="settings-muted">
                By turning on SMS you agree to receive automated alert texts from Saltwhistler at your verified number.
                Message frequency varies. Message and data rates may apply. Reply STOP to cancel or HELP for help.{' '}
                <a href={config.pages.privacyPolicyUrl} target="_blank" rel="noreferrer">
                  Privacy Policy
                </a>{' '}
                <a href={config.pages.termsUrl} target="_blank" rel="noreferrer">
                  Terms
                </a>
              </p>
            )}
            {row.channel !== 'push' && !row.address && (
              <p className="settings-muted">
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => emitWindowEvent('navigate_view', 'account')}
                >
                  Account details
                </button>{' '}
                is where you add your mobile number and choose SMS or WhatsApp.
              </p>
            )}
          </div>
        );
      })}
    </section>
  );
}

function ModeAlarms({canChange}: {canChange: boolean}) {
  const table = parseModeAlarms(useStoredText('lt_mode_alarms'));
  const flip = (mode: keyof ModeAlarmTable, alarm: (typeof MODE_ALARMS)[number]) => {
    const next = {...table, [mode]: {...table[mode], [alarm]: !table[mode][alarm]}};
    saveModeAlarms(next);
  };
  return (
    <section className="glass-card">
      <h3>Alarms in each mode</h3>
      <p>
        Which alarms go off for this vessel in Aboard, Away and Anchor. Quiet Mode still decides how loud they are for
        you.
      </p>
      <table>
        <thead>
          <tr>
            <th>Alarm</th>
            {PRESENCE_MODES.map((mode) => (
              <th key={mode}>{MODE_LABELS[mode].label}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {MODE_ALARMS.map((alarm) => (
            <tr key={alarm}>
              <td>{MODE_ALARM_LABELS[alarm]}</td>
              {PRESENCE_MODES.map((mode) => (
                <td key={mode}>
                  <input
                    type="checkbox"
                    aria-label={`${MODE_ALARM_LABELS[alarm]} in ${MODE_LABELS[mode].label}`}
                    checked={table[mode][alarm]}
                    disabled={!canChange}
                    onChange={() => flip(mode, alarm)}
                  />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {!canChange && <p className="settings-muted">Only an owner or co-owner can change these.</p>}
    </section>
  );
}

function VoiceVerify({
  entry,
  uid,
  demo,
  onVerified,
  cloud,
}: {
  entry: NotifyEndpoint;
  uid: string | null;
  demo: boolean;
  onVerified: () => void;
  cloud?: CloudCallOptions;
}) {
  const [calling, setCalling] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [verified, setVerified] = useState(false);
  const name = entry.label || entry.address;
  const start = async () => {
    setBusy(true);
    setError('');
    try {
      const answer = demo
        ? {sentTo: `•••• ${entry.address.slice(-4)}`}
        : await startContactVerification('voice', entry.address, cloud);
      setCalling(answer.sentTo ?? entry.address);
    } catch (reason) {
      setError(messageOf(reason) || 'Could not send a code.');
    } finally {
      setBusy(false);
    }
  };
  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      if (!demo) await confirmContactVerification('voice', code.trim(), cloud);
      setVerified(true);
      setCalling(null);
      if (!demo) onVerified();
    } catch (reason) {
      setError(messageOf(reason));
    } finally {
      setBusy(false);
    }
  };
  if (verified) return <span className="status-chip settings-ok">✓ Verified</span>;
  if (entry.verified === true || (!uid && !demo)) return null;
  return (
    <div className="settings-block">
      {calling === null ? (
        <button type="button" className="btn-secondary" disabled={busy} onClick={() => void start()}>
          Verify by call
        </button>
      ) : (
        <CodeEntryRow
          lead={`Calling ${calling} with your code.`}
          label={`${name} verification code`}
          code={code}
          onCode={setCode}
          busy={busy}
          onConfirm={() => void confirm()}
          onResend={() => void start()}
        />
      )}
      {demo && <p className="settings-muted">Demo — no call is placed.</p>}
      {error !== '' && <p className="settings-error">{error}</p>}
    </div>
  );
}

type AddChannel = 'email' | 'sms' | 'whatsapp' | 'voice';

function OtherDestinations({
  uid,
  demo,
  activeId,
  endpoints,
  persist,
  manager,
  cloud,
}: {
  uid: string | null;
  demo: boolean;
  activeId: string;
  endpoints: NotifyEndpoint[];
  persist: (list: NotifyEndpoint[]) => void;
  manager: boolean;
  cloud?: CloudCallOptions;
}) {
  const [openId, setOpenId] = useState<string | null>(null);
  const [channel, setChannel] = useState<AddChannel>('email');
  const [address, setAddress] = useState('');
  const [label, setLabel] = useState('');
  const [delay, setDelay] = useState(2);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const others = othersEndpoints(endpoints, uid).filter((entry) => entry.channel !== 'webhook');
  const hasVoice = endpoints.some((entry) => entry.channel === 'voice');
  const add = async () => {
    setNote('');
    const added = addNotifyEndpoint(endpoints, {
      channel,
      address,
      label,
      ...(channel === 'voice' ? {callDelayMin: delay, ...(uid ? {memberUid: uid} : {})} : {}),
    });
    if (added.error !== null) {
      setError(added.error);
      return;
    }
    const entry = added.endpoints[added.endpoints.length - 1];
    persist(added.endpoints);
    setAddress('');
    setLabel('');
    setError('');
    setOpenId(entry?.id ?? null);
    if (channel === 'email' && entry) {
      const answer = await requestEmailConsent(activeId, entry.address, cloud);
      if (!answer.ok) setNote(`Added, but couldn’t send the confirmation: ${answer.error}`);
      else if (answer.confirmed) setNote(`${entry.address} is confirmed.`);
      else setNote(`Confirmation email sent to ${entry.address} — they’ll receive alerts once they click Confirm.`);
    }
  };
  return (
    <section className="glass-card">
      <h3>Additional notifications</h3>
      <p>Other people who should hear about this boat — crew, family, the marina.</p>
      <p className="settings-muted">Each destination chooses which alerts it receives.</p>
      {others.length === 0 ? (
        <p>Nobody else yet.</p>
      ) : (
        <ul className="settings-list">
          {others.map((entry) => {
            const shownName = entry.label || entry.address;
            const mayTick = manager || (entry.channel === 'push' && entry.memberUid === uid);
            return (
              <li key={entry.id} className="settings-block">
                <div className="settings-row">
                  <span>{CHANNEL_ICONS[entry.channel]}</span>
                  <div>
                    <strong>{shownName}</strong>
                    <div className="settings-muted">
                      {CHANNEL_LABELS[entry.channel]}
                      {entry.label && ` · ${entry.channel === 'push' ? 'this account' : entry.address}`}
                    </div>
                  </div>
                  {entry.verified !== true && (
                    <span className="status-chip" title="This destination receives nothing until it is verified.">
                      Unverified
                    </span>
                  )}
                  <button
                    type="button"
                    className="btn-secondary"
                    onClick={() => setOpenId(openId === entry.id ? null : entry.id)}
                  >
                    {entry.categories.length === 0 ? 'Nothing selected' : `${entry.categories.length} selected`}{' '}
                    {openId === entry.id ? '▴' : '▾'}
                  </button>
                  {manager && (
                    <button
                      type="button"
                      className="btn-secondary"
                      aria-label={`Remove ${shownName}`}
                      onClick={() => persist(removeNotifyEndpoint(endpoints, entry.id))}
                    >
                      ×
                    </button>
                  )}
                </div>
                {entry.channel === 'voice' && manager && (
                  <label className="form-label">
                    Call after
                    <select
                      className="form-input"
                      value={entry.callDelayMin ?? 2}
                      onChange={(event) => persist(setCallDelay(endpoints, entry.id, Number(event.target.value)))}
                    >
                      {CALL_DELAYS.map((m) => (
                        <option key={m} value={m}>
                          {m} min
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {entry.channel === 'voice' &&
                  manager &&
                  // A vessel has one voice destination, so one verification runs at a time.
                  (!entry.memberUid || entry.memberUid === uid) && (
                    <VoiceVerify
                      entry={entry}
                      uid={uid}
                      demo={demo}
                      cloud={cloud}
                      onVerified={() => persist(markEndpointVerified(endpoints, entry.id, uid ?? undefined))}
                    />
                  )}
                {openId === entry.id && (
                  <ul className="settings-list">
                    {ALERT_CATEGORIES.map((category) => (
                      <li key={category.key}>
                        <label title={category.description}>
                          <input
                            type="checkbox"
                            disabled={!mayTick}
                            checked={entry.categories.includes(category.key)}
                            onChange={(event) =>
                              persist(toggleEndpointCategory(endpoints, entry.id, category.key, event.target.checked))
                            }
                          />{' '}
                          {categoryLabel(category.key)}
                        </label>
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {manager ? (
        <div className="settings-block">
          <label className="form-label">
            Destination type
            <select
              className="form-input"
              value={channel}
              onChange={(event) => setChannel(event.target.value as AddChannel)}
            >
              <option value="email">Email</option>
              <option value="sms">SMS</option>
              <option value="whatsapp">WhatsApp</option>
              <option value="voice">Voice call</option>
            </select>
          </label>
          <label className="form-label">
            Destination address
            <input
              className="form-input"
              type={channel === 'email' ? 'email' : 'tel'}
              placeholder={channel === 'email' ? 'name@example.com' : '+1 555 123 4567'}
              value={address}
              onChange={(event) => setAddress(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && !(channel === 'voice' && hasVoice)) void add();
              }}
            />
          </label>
          {channel === 'voice' &&
            (hasVoice ? (
              <p className="settings-muted">This boat already has a voice call destination.</p>
            ) : (
              <label className="form-label">
                Call after
                <select className="form-input" value={delay} onChange={(event) => setDelay(Number(event.target.value))}>
                  {CALL_DELAYS.map((m) => (
                    <option key={m} value={m}>
                      {m} min
                    </option>
                  ))}
                </select>
              </label>
            ))}
          <input
            className="form-input"
            aria-label="Name (optional)"
            placeholder="Name (optional) — e.g. Mom"
            value={label}
            onChange={(event) => setLabel(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !(channel === 'voice' && hasVoice)) void add();
            }}
          />
          <button
            type="button"
            className="btn-primary"
            disabled={channel === 'voice' && hasVoice}
            onClick={() => void add()}
          >
            Add
          </button>
          <ErrorLine text={error} />
          {note !== '' && <p className="settings-muted">{note}</p>}
        </div>
      ) : (
        <p className="settings-muted">
          You can see who gets alerted, but only the boat's owner or a full admin can change this list. Your own
          notifications are yours to set, above.
        </p>
      )}
    </section>
  );
}

export function NotificationsTab({record, setField, uid, email, account, activeId, cloud}: NotificationsTabProps) {
  const standing = useStanding();
  const {endpoints, persist} = useNotifyEndpoints(uid);
  const manager = can(standing, 'manage_members');
  const vesselName = record.vesselNickname || 'this vessel';
  return (
    <>
      <CloudSyncChoice vesselName={vesselName} activeId={activeId} />
      <DeviceAlarms record={record} setField={setField} />
      <MyNotifications uid={uid} email={email} account={account} endpoints={endpoints} persist={persist} />
      <OfflineAlerts />
      <ModeAlarms canChange={can(standing, 'change_hub_settings')} />
      <OtherDestinations
        uid={uid}
        demo={isDemoEmail(email)}
        activeId={activeId}
        endpoints={endpoints}
        persist={persist}
        manager={manager}
        cloud={cloud}
      />
      <IntegrationsPanel vid={activeId} endpoints={endpoints} onChange={persist} canManage={manager} cloud={cloud} />
    </>
  );
}
