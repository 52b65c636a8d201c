// The Vessel tab's advanced settings: the device password the vessel's Shelly devices are locked
// with (changed on every device at once, after a warning), and the vessel's Wi-Fi that new
// sensors join.

import {useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {useWindowEvent} from '../../base/use_window_event';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {CUSTODY_FAILED, changeDevicePassword} from '../../devices/secrets/password_change';
import {
  canViewVesselSecrets,
  forgetVesselWifi,
  readVesselWifi,
  saveVesselWifi,
  type VesselWifi,
} from '../../devices/secrets/vessel_secrets';
import {ResultLine} from '../../ui/ResultLine';
import {formatDateTime} from '../../vessel/time';
import {useStanding} from '../../vessel/use_standing';
import {generateShellyPassword, getDevices} from '../../vessel/vehicle_manager';
import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';

function DevicePassword({
  vid,
  record,
  setField,
  cloud,
}: {
  vid: string;
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  cloud?: CloudCallOptions;
}) {
  const [shown, setShown] = useState(false);
  const [draft, setDraft] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<{ok: boolean; text: string} | null>(null);
  const save = () => {
    if (draft === null || draft === record.shellyLocalPassword) {
      setDraft(null);
      return;
    }
    setAsking(true);
  };
  const change = async () => {
    if (draft === null) return;
    setBusy(true);
    const result = await changeDevicePassword(vid, getDevices(), record.shellyLocalPassword || null, draft, cloud);
    setBusy(false);
    setAsking(false);
    setLine({ok: result.ok, text: result.line});
    // Without the cloud's copy no device was changed: the devices still take the current password,
    // so it stays, and the draft stays open to try again.
    if (result.line === CUSTODY_FAILED) return;
    setField('shellyLocalPassword', draft);
    setDraft(null);
  };
  return (
    <div className="settings-block">
      <h4>Device Password</h4>
      <div className="settings-row">
        <input
          className="form-input settings-mono"
          aria-label="Device Password"
          type={shown ? 'text' : 'password'}
          placeholder="Auto-generated per vessel"
          readOnly={draft === null}
          value={draft ?? record.shellyLocalPassword}
          onChange={(event) => setDraft(event.target.value)}
        />
        <button
          type="button"
          className="btn-secondary"
          aria-label={shown ? 'Hide' : 'Show'}
          onClick={() => setShown(!shown)}
        >
          {shown ? '🙈' : '👁️'}
        </button>
        {draft === null ? (
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setDraft(record.shellyLocalPassword);
              setLine(null);
            }}
          >
            Edit
          </button>
        ) : (
          <>
            <button type="button" className="btn-secondary" onClick={() => setDraft(generateShellyPassword())}>
              🎲 Regenerate
            </button>
            <button type="button" className="btn-primary" onClick={save}>
              Save
            </button>
            <button
              type="button"
              className="btn-secondary"
              onClick={() => {
                setDraft(null);
                setLine(null);
              }}
            >
              Cancel
            </button>
          </>
        )}
      </div>
      {asking && (
        <div className="settings-confirm" role="alertdialog" aria-label="Change the device password?">
          <h4>Change the device password?</h4>
          <p>
            Are you sure you want to change the device password? This pushes the new password to every device on this
            vessel.{' '}
            <strong>
              If it fails, a device can become unavailable and might need to be factory reset and re-paired.
            </strong>
          </p>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => setAsking(false)}>
            Cancel
          </button>
          <button type="button" className="btn-danger-glow" disabled={busy} onClick={() => void change()}>
            {busy ? 'Updating…' : 'Yes, change it'}
          </button>
        </div>
      )}
      {line && <ResultLine text={line.text} tone={line.ok ? 'ok' : 'error'} announce="none" />}
      <p className="settings-muted">
        Set on your Shelly devices during setup and used for secure local access. Shared across this vessel's devices.
        Changing it here pushes the new password to every Shelly device on this vessel.
      </p>
    </div>
  );
}

function WifiPanel({vid, email, cloud}: {vid: string; email: string | null; cloud?: CloudCallOptions}) {
  const standing = useStanding();
  const [wifi, setWifi] = useState<VesselWifi | null>(() => readVesselWifi(vid));
  const [revealed, setRevealed] = useState(false);
  const [editing, setEditing] = useState(false);
  const [ssid, setSsid] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [note, setNote] = useState('');
  const reread = () => {
    setWifi(readVesselWifi(vid));
    setRevealed(false);
  };
  useWindowEvent('settings_updated', reread);
  useWindowEvent('role_updated', reread);
  const router = getDevices().find((d) => d.type === 'network_device' && d.enabled !== false);
  const allowed = canViewVesselSecrets({vid, role: standing.role, isOwner: standing.isOwner, email});
  return (
    <div className="settings-block">
      <h4>Vessel Wi-Fi</h4>
      <p className="settings-muted">
        Remembered so adding a sensor prefills the network instead of retyping it. Kept in secure credential custody so
        your other devices can prefill it too — visible only to you and co-owners, never to anyone else you share this
        vessel with.
      </p>
      {router ? (
        <>
          <p>
            🔒 Controlled by{' '}
            <strong>{typeof router.name === 'string' && router.name ? router.name : 'the router'}</strong>.
            {wifi && (
              <>
                {' '}
                This vessel is on <strong>{wifi.ssid}</strong>.
              </>
            )}
          </p>
          <p>
            The router hands out the vessel's network, so its Wi-Fi settings are the ones that count. Changing them in
            two places would let them drift apart.
          </p>
        </>
      ) : !allowed ? (
        <p>Only the owner or a co-owner can see or change the vessel's network password.</p>
      ) : editing ? (
        <div className="settings-block">
          <label className="form-label">
            Network name (SSID)
            <input
              className="form-input"
              placeholder="e.g. BoatNetwork"
              autoCapitalize="off"
              autoCorrect="off"
              spellCheck={false}
              value={ssid}
              onChange={(event) => setSsid(event.target.value)}
            />
          </label>
          <label className="form-label">
            Password
            <input
              className="form-input"
              type={showPassword ? 'text' : 'password'}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <button type="button" className="btn-secondary" onClick={() => setShowPassword(!showPassword)}>
            {showPassword ? 'Hide password' : 'Show password'}
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              void saveVesselWifi(vid, ssid, password, cloud);
              setNote(ssid.trim() === '' ? 'Network forgotten.' : 'Saved on this device.');
              setEditing(false);
              reread();
            }}
          >
            Save
          </button>
          <button type="button" className="btn-secondary" onClick={() => setEditing(false)}>
            Cancel
          </button>
        </div>
      ) : wifi ? (
        <div className="settings-block">
          <p>📶 {wifi.ssid}</p>
          <p className="settings-mono" data-testid="wifi-password">
            {wifi.password === ''
              ? '(open network)'
              : revealed
                ? wifi.password
                : '•'.repeat(Math.min(12, wifi.password.length))}
            {wifi.savedAt > 0 && ` · saved ${formatDateTime(wifi.savedAt)}`}
          </p>
          <button type="button" className="btn-secondary" onClick={() => setRevealed(!revealed)}>
            {revealed ? '🙈 Hide' : '👁️ Reveal'}
          </button>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setSsid(wifi.ssid);
              setPassword(wifi.password);
              setEditing(true);
            }}
          >
            Edit
          </button>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              void forgetVesselWifi(vid, cloud);
              setNote('Network forgotten.');
              setWifi(null);
            }}
          >
            Forget
          </button>
        </div>
      ) : (
        <>
          <p>No network saved for this vessel yet.</p>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setSsid('');
              setPassword('');
              setEditing(true);
            }}
          >
            + Save a network
          </button>
        </>
      )}
      {router && (
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'devices')}>
          Open router settings →
        </button>
      )}
      {note !== '' && <p className="settings-muted">{note}</p>}
    </div>
  );
}

export function AdvancedVesselSettings(props: {
  vid: string;
  email: string | null;
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  cloud?: CloudCallOptions;
}) {
  const [open, setOpen] = useState(false);
  return (
    <section className="glass-card">
      <button type="button" className="btn-secondary" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? '▾' : '▸'} Advanced Vessel Settings
      </button>
      {open && (
        <>
          <DevicePassword vid={props.vid} record={props.record} setField={props.setField} cloud={props.cloud} />
          <WifiPanel vid={props.vid} email={props.email} cloud={props.cloud} />
        </>
      )}
    </section>
  );
}
