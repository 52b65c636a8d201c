// A Shelly sensor's card on its category page: the live reading by role with its trend, the
// road it came by, the asleep and unreachable states, the Wi-Fi signal and the last report.

import './sensors.css';

import {useEffect, useRef, useState} from 'react';

import {asRecord, isRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {useStoredText} from '../../base/use_stored';
import {formatTime} from '../../vessel/time';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {isAlarmEvent} from '../shelly/alarm_events';
import {lastStatusKey} from '../shelly/local_events';
import {switchChannel} from '../shelly/shelly_rpc';
import {TrendLine} from '../systems/TrendLine';
import {isDeviceOffline, isSleepyDevice, readingHistory, recordReading} from './readings';
import {SwitchControl} from './SwitchControl';
import {
  floodAlarm,
  formatWatts,
  humidity,
  readSensorSettings,
  SIGNAL_ICONS,
  SIGNAL_LABELS,
  sensorBattery,
  sensorMetric,
  signalQuality,
  temperatureC,
  temperatureUnit,
  wifiSignal,
} from './sensor_metric';
import {SHELLY_AUTH_KEY, SHELLY_SERVER_KEY, useSensorStatus} from './use_sensor_status';

const SIGNAL_TITLE =
  'Signal strength is measured over the local network connection to the device. It is not reported through the cloud, so off-LAN it stays at the last on-LAN reading.';

/** The card's own words for a badge where they differ from the tile's. */
const CARD_BADGES: Readonly<Record<string, string>> = {
  'CRIT LOW': 'CRITICAL LOW',
  'CRIT HIGH': 'CRITICAL HIGH',
  OVER: 'OVER-VOLTAGE',
};

function cachedStatus(id: string): {at: number; status: Record<string, unknown>} | null {
  const value = asRecord(localStore.json(lastStatusKey(id)));
  return typeof value.at === 'number' && isRecord(value.status) ? {at: value.at, status: value.status} : null;
}

export function SensorCard({device, now = Date.now}: {device: VesselDevice; now?: () => number}) {
  const shellyId = typeof device.shellyDeviceId === 'string' ? device.shellyDeviceId : '';
  const sleepy = isSleepyDevice(device);
  const onLan = typeof device.localIp === 'string' && device.localIp.trim() !== '';
  const server = useStoredText(SHELLY_SERVER_KEY)?.trim();
  const key = useStoredText(SHELLY_AUTH_KEY)?.trim();
  const cloudConfigured = Boolean(server && key);
  const interval = onLan ? 8000 : 15000;
  const live = useSensorStatus(device, sleepy ? 0 : interval, now);
  const [reading, setReading] = useState(false);
  const failed = live.readFailed;
  const cached = cachedStatus(shellyId);
  const status = live.data ?? cached?.status ?? null;
  const source = live.source ?? (cached ? 'local' : null);
  const at = live.at ?? cached?.at ?? null;
  const settings = readSensorSettings();
  const metric = sensorMetric(device, status, settings);
  const t = settings.thresholds;

  useEffect(() => {
    if (metric.value !== null) recordReading(device.id, metric.value, now());
  }, [device.id, metric.value, now]);

  // The flood state's last change on this card.
  const wet = floodAlarm(asRecord(status));
  const since = useRef<{wet: boolean | null; at: number}>({wet: null, at: now()});
  if (wet !== since.current.wet) since.current = {wet, at: at ?? now()};

  const readNow = async () => {
    setReading(true);
    await live.readNow();
    setReading(false);
  };

  const title =
    typeof device.name === 'string' && device.name.trim()
      ? device.name.trim()
      : `Shelly ${String(device.role ?? '')}`.trim();
  const offline = isDeviceOffline(device, at, null, now());
  const history = readingHistory(device.id, now()).slice(-40);
  const rssi = wifiSignal(status);
  const lastEvent = typeof asRecord(status).event === 'string' ? String(asRecord(status).event) : '';

  let body: React.ReactNode;
  if (offline) body = <p className="sensor-offline">⚠ Not connected</p>;
  else if (status === null && failed) {
    body = sleepy ? (
      <div className="sensor-asleep">
        <p>🔋 Battery sensor — asleep.</p>
        <p>Real-time alerts arrive via push. Press the device button to wake it, then click 🔄.</p>
      </div>
    ) : (
      <p className="sensor-offline">{cloudConfigured ? 'Offline or Invalid' : 'Unreachable on local network'}</p>
    );
  } else body = <RoleBody device={device} status={asRecord(status)} />;
  const output = asRecord(asRecord(status)[`switch:${switchChannel(device)}`]).output;

  return (
    <article className="sensor-card" aria-label={title}>
      <header className="sensor-card-head">
        <h3>{title}</h3>
        {sleepy ? (
          <>
            <button
              type="button"
              title="Read now (device must be awake)"
              aria-label="Read now (device must be awake)"
              disabled={reading}
              onClick={() => void readNow()}
            >
              🔄
            </button>
            <span className="sensor-chip">🔋 BATTERY</span>
          </>
        ) : null}
        {source ? <span className="sensor-chip">{source === 'local' ? '🏠 LOCAL' : '☁️ CLOUD'}</span> : null}
      </header>
      {body}
      {device.role === 'Switch' && !offline ? (
        <SwitchControl device={device} on={typeof output === 'boolean' ? output : null} afterSwitch={live.readNow} />
      ) : null}
      {!offline && status !== null ? (
        <SensorTrend device={device} history={history} unit={metric.unit} thresholds={t} />
      ) : null}
      {wet !== null && !offline ? (
        <p>{`${wet ? 'Wet' : 'Dry'} since ${formatTime(since.current.at, {hour: '2-digit', minute: '2-digit'})}`}</p>
      ) : null}
      <footer className="sensor-card-foot">
        {rssi !== null ? (
          <span title={SIGNAL_TITLE}>
            {`${SIGNAL_ICONS[signalQuality(rssi, {sleepy})]} ${SIGNAL_LABELS[signalQuality(rssi, {sleepy})]} ${Math.round(rssi)} dBm `}
            {!sleepy && source === 'local' && at !== null && now() - at <= 60000
              ? 'on-LAN'
              : `last known ${at !== null ? formatTime(at, {hour: '2-digit', minute: '2-digit'}) : ''}`}
          </span>
        ) : null}
        {sleepy && lastEvent ? (
          <span>
            📡 Last report: <span className={isAlarmEvent(lastEvent) ? 'sensor-alarm' : ''}>{lastEvent}</span>
          </span>
        ) : null}
        {at !== null ? <span>{`Updated ${formatTime(at, {hour: '2-digit', minute: '2-digit'})}`}</span> : null}
      </footer>
    </article>
  );
}

function RoleBody({device, status}: {device: VesselDevice; status: Record<string, unknown>}) {
  const settings = readSensorSettings();
  const metric = sensorMetric(device, status, settings);
  const t = settings.thresholds;
  const badge = metric.badge ? (CARD_BADGES[metric.badge.t] ?? metric.badge.t) : null;
  switch (device.role) {
    case 'High Power Sensor':
      return (
        <div className="sensor-body">
          <p className="sensor-value">{`${metric.primary} ${metric.unit}`.trim()}</p>
          {badge ? (
            <span className="sensor-badge" style={{background: metric.badge?.c}}>
              {badge}
            </span>
          ) : null}
          <p>{`nominal ${t.lt_shore_normal_v} V`}</p>
        </div>
      );
    case 'Low Power Sensor':
      return (
        <div className="sensor-body">
          <p className="sensor-value">{`${metric.primary} ${metric.unit}`.trim()}</p>
          {badge ? (
            <span className="sensor-badge" style={{background: metric.badge?.c}}>
              {badge}
            </span>
          ) : null}
          <p>Battery Monitor</p>
        </div>
      );
    case 'Environmental Sensor': {
      const rh = humidity(status);
      const battery = sensorBattery(status);
      return (
        <div className="sensor-body">
          <p className="sensor-value">{`${metric.primary} ${metric.unit}`.trim()}</p>
          {metric.level !== 'none' ? (
            <span className="sensor-badge">{metric.badge ? 'FREEZE RISK' : 'NORMAL'}</span>
          ) : null}
          {rh !== null ? <p>{`💧 ${Math.round(rh)}% RH`}</p> : null}
          {battery !== null ? <p>{`🔋 ${Math.round(battery)}%`}</p> : null}
        </div>
      );
    }
    case 'Flood Sensor': {
      const wet = floodAlarm(status);
      const tC = temperatureC(status);
      const battery = sensorBattery(status);
      const unit = temperatureUnit(device, settings);
      return (
        <div className="sensor-body">
          <p className="sensor-value">{wet === true ? '🚨 FLOOD DETECTED' : wet === false ? '✅ DRY (SAFE)' : '—'}</p>
          {tC !== null ? (
            <p>{`${(unit === 'f' ? (tC * 9) / 5 + 32 : tC).toFixed(1)} ${unit === 'f' ? '°F' : '°C'}`}</p>
          ) : null}
          {battery !== null ? <p>{`🔋 ${Math.round(battery)}%`}</p> : null}
        </div>
      );
    }
    case 'Switch': {
      const sw = asRecord(status[`switch:${switchChannel(device)}`]);
      const watts = typeof sw.apower === 'number' ? sw.apower : null;
      return (
        <div className="sensor-body">
          <p className="sensor-value">{sw.output === true ? '🔌 ON' : sw.output === false ? '⚪ OFF' : '—'}</p>
          {watts !== null ? <p>{`⚡ ${formatWatts(watts)} W`}</p> : null}
        </div>
      );
    }
    default:
      return <p className="sensor-value">—</p>;
  }
}

function SensorTrend({
  device,
  history,
  unit,
  thresholds,
}: {
  device: VesselDevice;
  history: {t: number; v: number}[];
  unit: string;
  thresholds: ReturnType<typeof readSensorSettings>['thresholds'];
}) {
  if (device.role === 'Flood Sensor' || device.role === 'Switch') return null;
  const caption =
    device.role === 'Low Power Sensor'
      ? `Voltage trend · nominal ${thresholds.lt_batt_normal_v} V · thresholds ${thresholds.lt_batt_crit_v} / ${thresholds.lt_batt_low_v} / ${thresholds.lt_batt_charge_v} / ${thresholds.lt_batt_over_v} V`
      : device.role === 'Environmental Sensor'
        ? `Temperature trend (${unit})`
        : 'Voltage trend (V)';
  return (
    <div className="sensor-trend">
      {history.length >= 2 ? <TrendLine points={history} color="#0b7a4c" unit={unit} /> : <p>Collecting trend…</p>}
      <p className="sensor-trend-caption">{caption}</p>
    </div>
  );
}
