// The offline and outage timings of the Notifications tab, and the snooze of every alarm
// notification.

import {useEffect, useState} from 'react';
import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {useStoredText} from '../../base/use_stored';
import {useWindowEvent} from '../../base/use_window_event';
import {
  OFFLINE_DEVICE_KEY,
  OFFLINE_FLOORS,
  OFFLINE_HUB_KEY,
  OUTAGE_MIN_KEY,
  readOfflineMinutes,
  readOutageMinutes,
  SNOOZE_KEY,
  snoozedUntil,
} from '../notify_settings';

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

export function OfflineAlerts() {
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
          <div className="button-row">
            {[1, 8, 24].map((hours) => (
              <button key={hours} type="button" className="btn-secondary" onClick={() => snooze(hours)}>
                {hours}h
              </button>
            ))}
          </div>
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
