// The Shelly parts of a device's panel: whether its reporting is verified, Bluetooth, firmware,
// its identity and local address, the temperature display and the voltage calibration. Every
// device call goes through the list's one busy flag; its line stands under this device's panel.

import {useState} from 'react';
import {isAlarmCritical} from '../../devices/shelly/alarm_events';
import {isSleepyDevice} from '../../devices/shelly/local_events';
import {deviceLocalHost} from '../../devices/shelly/shelly_rpc';
import {reachedOnLan, reportingHealth} from '../../devices/shelly/webhooks';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';
import {updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {DraftSaveRow} from './DraftSaveRow';
import {type PanelOps, useDeviceDraft, useSavedFlash} from './device_draft';
import {isBatteryPowered} from './device_list';
import {
  applyCalibration,
  checkForUpdate,
  clearDeviceFields,
  readCalibration,
  setUpAlerts,
  syncDisplayUnit,
  testLocalIp,
  turnBluetoothOff,
  updateFirmware,
} from './panel_actions';
import {PANEL_TEXTS as T} from './texts';

interface Props {
  device: VesselDevice;
  ops: PanelOps;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function Line({ops, device, op}: Props & {op: string}) {
  const line = ops.message(device.id, op);
  if (line === null) return null;
  const failed = line.startsWith('✗');
  return <ResultLine text={line} tone={failed ? 'error' : 'plain'} />;
}

/** Item 3: a sensor whose reporting the app has not verified, with the way to set it up. */
export function ReportingBox({device, ops}: Props) {
  const health = reportingHealth({
    appWroteWebhooks: text(device.webhookCloudBase) !== '',
    sleepy: isSleepyDevice(device),
    everReachedOnLan: reachedOnLan(device.localIp),
    alarmCritical: isAlarmCritical(device.role),
  });
  // The result outlives the box: a verified sensor no longer shows it.
  const line = <Line device={device} ops={ops} op="alerts" />;
  if (health.health === 'ok') return line;
  return (
    <>
      <section className="settings-block form-steps" aria-label="Reporting">
        <strong>{health.urgent ? T.alertsUrgent : T.alertsPlain}</strong>
        <p>{health.detail}</p>
        {text(device.shellyDeviceId) !== '' && (
          <button
            type="button"
            className="btn-secondary"
            disabled={ops.busy}
            onClick={() => void ops.run(device.id, 'alerts', (say) => setUpAlerts(device, say))}
          >
            {T.setUpAlerts}
          </button>
        )}
      </section>
      {line}
    </>
  );
}

/** Item 6: Bluetooth off, for a device that stays awake and has a local host. */
export function BluetoothRow({device, ops}: Props) {
  if (isSleepyDevice(device) || deviceLocalHost(device) === '') return null;
  return (
    <div className="settings-block form-steps">
      <div className="settings-row">
        <button
          type="button"
          className="btn-secondary"
          disabled={ops.busy}
          onClick={() => void ops.run(device.id, 'bluetooth', () => turnBluetoothOff(device))}
        >
          {T.bluetoothButton}
        </button>
        <span className="settings-muted">{T.bluetoothNote}</span>
      </div>
      <Line device={device} ops={ops} op="bluetooth" />
    </div>
  );
}

/** Item 7: the firmware version, the check and the update. */
export function FirmwareBlock({device, ops}: Props) {
  const [checking, setChecking] = useState(false);
  const version = text(device.fwVersion);
  const update = text(device.fwUpdateVersion);
  return (
    <section className="settings-block form-steps" aria-label="Firmware">
      <h4>Firmware</h4>
      <p>
        {version ? `Current: v${version}` : T.versionUnknown}
        {update ? `  •  ⬆️ v${update} available` : ''}
      </p>
      <div className="settings-row">
        <button
          type="button"
          className="btn-secondary"
          disabled={ops.busy}
          onClick={async () => {
            setChecking(true);
            await ops.run(device.id, 'firmware', (say) => checkForUpdate(device, say));
            setChecking(false);
          }}
        >
          {checking ? '…' : 'Check for Update'}
        </button>
        {update && (
          <button
            type="button"
            className="btn-secondary"
            disabled={ops.busy}
            onClick={() => void ops.run(device.id, 'firmware', (say) => updateFirmware(device, say))}
          >
            {`⬆️ Update Firmware to v${update}`}
          </button>
        )}
      </div>
      <Line device={device} ops={ops} op="firmware" />
    </section>
  );
}

/** Item 9: the device's identity, its battery switch and its local address with a test. */
export function IdentityBlock({device, ops}: Props) {
  const draft = useDeviceDraft(device);
  const battery = useSavedFlash();
  const savedIp = text(device.localIp).trim();
  return (
    <section className="settings-block form-steps" aria-label="Device identity">
      <p>
        Device ID: {text(device.shellyDeviceId) || device.id} · Role: {text(device.role)}
      </p>
      <label>
        <input
          type="checkbox"
          checked={isBatteryPowered(device)}
          onChange={(event) => {
            updateDevice(device.id, {batteryPowered: event.target.checked});
            battery.flash();
          }}
        />{' '}
        🔋 Battery-powered (don't poll — alerts via push)
      </label>
      {battery.shown && <ResultLine inline text="✓ Saved" tone="ok" announce="none" />}
      <label className="form-label">
        Local IP Address
        <input
          maxLength={TEXT_LIMITS.host}
          className="form-input"
          placeholder="e.g. 192.168.1.50"
          value={text(draft.value('localIp'))}
          onChange={(event) => draft.set('localIp', event.target.value.trim())}
          onKeyDown={(event) => {
            if (event.key === 'Enter') draft.save();
          }}
        />
      </label>
      <LimitNote length={text(draft.value('localIp')).length} max={TEXT_LIMITS.host} />
      <p className="settings-muted">{T.localIpHelp}</p>
      <div className="settings-row">
        <DraftSaveRow draft={draft} />
        <button
          type="button"
          className="btn-secondary"
          disabled={ops.busy || savedIp === ''}
          onClick={() => void ops.run(device.id, 'test', () => testLocalIp(device))}
        >
          Test
        </button>
      </div>
      <Line device={device} ops={ops} op="test" />
    </section>
  );
}

const TEMP_CHOICES = [
  ['default', 'App preference (Settings → Vessel)'],
  ['f', 'Fahrenheit (°F)'],
  ['c', 'Celsius (°C)'],
] as const;

/** Item 10: an environmental sensor's temperature unit, and pushing it onto its display. */
export function TemperatureBlock({device, ops}: Props) {
  const flash = useSavedFlash();
  const unit = device.tempUnit === 'c' || device.tempUnit === 'f' ? device.tempUnit : 'default';
  return (
    <section className="settings-block form-steps" aria-label="Temperature display">
      <label className="form-label">
        Temperature display
        <select
          className="form-input"
          value={unit}
          onChange={(event) => {
            if (event.target.value === 'default') clearDeviceFields(device.id, ['tempUnit']);
            else updateDevice(device.id, {tempUnit: event.target.value});
            flash.flash();
          }}
        >
          {TEMP_CHOICES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      {flash.shown && <ResultLine inline text="✓ Saved" tone="ok" announce="none" />}
      <button
        type="button"
        className="btn-secondary"
        disabled={ops.busy || deviceLocalHost(device) === ''}
        onClick={() => void ops.run(device.id, 'display', () => syncDisplayUnit(device))}
      >
        {T.syncButton}
      </button>
      <p className="settings-muted">{T.syncNote}</p>
      <Line device={device} ops={ops} op="display" />
    </section>
  );
}

/** Item 11: the Plus Uni voltmeter's correction offset. */
export function CalibrationBlock({device, ops}: Props) {
  const stored = typeof device.voltCalOffset === 'number' ? String(device.voltCalOffset) : '';
  const [field, setField] = useState(stored);
  const reading = ops.message(device.id, 'read');
  const apply = (given?: number) => void ops.run(device.id, 'calibrate', () => applyCalibration(device, field, given));
  return (
    <section className="settings-block form-steps" aria-label="Voltage calibration">
      <h4>🎯 Voltage calibration</h4>
      <p className="settings-muted">{T.calibrationHelp}</p>
      <p>
        <button
          type="button"
          className="btn-secondary"
          disabled={ops.busy || deviceLocalHost(device) === ''}
          onClick={() => void ops.run(device.id, 'read', () => readCalibration(device))}
        >
          🔄 Read now
        </button>
        {reading !== null && <span role="status">{`: ${reading}`}</span>}
      </p>
      <div className="settings-row">
        <input
          className="form-input"
          type="number"
          step={0.01}
          aria-label="Offset"
          placeholder="e.g. 0.32"
          value={field}
          onChange={(event) => setField(event.target.value)}
        />
        <span>V</span>
        <button type="button" className="btn-secondary" disabled={ops.busy} onClick={() => apply()}>
          Apply
        </button>
        <button
          type="button"
          className="btn-secondary"
          disabled={ops.busy}
          onClick={() => {
            setField('0');
            apply(0);
          }}
        >
          Clear
        </button>
      </div>
      <Line device={device} ops={ops} op="calibrate" />
    </section>
  );
}
