// The "Add Shelly Device" dialog: the hotspot road for a brand-new device and the manual road for
// one already on the boat's network, then the confirmation of its type and name.

import {useEffect, useId, useState} from 'react';
import {messageOf} from '../../base/errors';
import {localStore} from '../../base/storage';
import {cloudSession} from '../../cloud/session';
import {ResultLine} from '../../ui/ResultLine';
import {currentStanding} from '../../vessel/roles';
import {addDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {fetchVesselWifi, vesselWifiIfAllowed} from '../secrets/vessel_secrets';
import {temperatureUnit} from '../sensors/sensor_metric';
import {SHELLY_ROLES, type ShellyRole} from '../shelly/shelly_rpc';
import {
  checkHotspot,
  type Detected,
  runHotspotRoad,
  runManualRoad,
  type ScannedNetwork,
  scanNetworks,
  shellyDeviceRecord,
  UNKNOWN_ID,
} from './shelly_setup';

type Step = 'selection' | 'ap_connect' | 'ip_entry' | 'credentials' | 'confirm_type' | 'completion';

const ROLE_LABELS: Readonly<Record<ShellyRole, string>> = {
  'High Power Sensor': 'High Power Sensor (120v/240v)',
  'Low Power Sensor': 'Low Power Sensor (10-26v)',
  'Flood Sensor': 'Flood Sensor',
  'Environmental Sensor': 'Environmental (Temp / Humidity)',
  Switch: 'Switch / Relay (fan, lights, fridge)',
};

const NAME_PLACEHOLDERS: Readonly<Record<ShellyRole, string>> = {
  'Flood Sensor': 'e.g. Bilge Flood Sensor',
  'Low Power Sensor': 'e.g. House Battery',
  'Environmental Sensor': 'e.g. Cabin Climate',
  Switch: 'e.g. Cabin Fan',
  'High Power Sensor': 'e.g. Shore Power',
};

const vesselTempUnit = () =>
  temperatureUnit(
    {},
    {tempUnit: localStore.text('lt_temp_unit') ?? '', unitSystem: localStore.text('lt_unit') ?? 'imperial'},
  );

export function AddShellyDialog({onClose}: {onClose: () => void}) {
  const vid = readActiveVehicleId();
  const ssidField = useId();
  const [step, setStep] = useState<Step>('selection');
  const [road, setRoad] = useState<'wifi' | 'manual_ip'>('wifi');
  const [progress, setProgress] = useState('');
  const [busy, setBusy] = useState(false);
  const [detected, setDetected] = useState<Detected>({id: UNKNOWN_ID, role: null, hardware: ''});
  const [role, setRole] = useState<ShellyRole>('Flood Sensor');
  const [autoDetected, setAutoDetected] = useState(false);
  const [name, setName] = useState('');
  const [ssid, setSsid] = useState('');
  const [wifiPassword, setWifiPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [remember, setRemember] = useState(false);
  const [savedNetwork, setSavedNetwork] = useState(false);
  const [differentWifi, setDifferentWifi] = useState(false);
  const [address, setAddress] = useState('');
  const [devicePassword, setDevicePassword] = useState('');
  const [connected, setConnected] = useState<string | null | false>(null);
  const [networks, setNetworks] = useState<ScannedNetwork[] | null>(null);
  const [scanNote, setScanNote] = useState('');

  useEffect(() => {
    const {role: myRole, isOwner} = currentStanding();
    const fill = (wifi: {ssid: string; password: string} | null) => {
      if (!wifi) return;
      setSsid((s) => s || wifi.ssid);
      setWifiPassword((p) => p || wifi.password);
      setRemember(true);
      setSavedNetwork(true);
    };
    const local = vesselWifiIfAllowed(vid, myRole, isOwner);
    if (local) fill(local);
    else void fetchVesselWifi(vid, myRole, isOwner).then(fill);
  }, [vid]);

  const detectedRole = (found: Detected) => {
    setDetected(found);
    if (found.role) {
      setRole(found.role);
      setAutoDetected(true);
    }
  };
  const signedIn = cloudSession().uid() !== null;

  const connectAndArm = async () => {
    setBusy(true);
    try {
      detectedRole(
        await runHotspotRoad(
          {vid, ssid, password: wifiPassword, remember, signedIn, tempUnit: vesselTempUnit()},
          setProgress,
        ),
      );
      setStep('confirm_type');
    } catch (reason) {
      setProgress(messageOf(reason));
    } finally {
      setBusy(false);
    }
  };

  const configureManual = async () => {
    setBusy(true);
    try {
      detectedRole(
        await runManualRoad(
          {vid, address: address.trim(), password: devicePassword, signedIn, tempUnit: vesselTempUnit()},
          setProgress,
        ),
      );
      setStep('confirm_type');
    } catch (reason) {
      setProgress(messageOf(reason));
    } finally {
      setBusy(false);
    }
  };

  const add = () => {
    setBusy(true);
    addDevice(shellyDeviceRecord(detected, role, name, road === 'manual_ip' ? address : undefined));
    setBusy(false);
    setStep('completion');
  };

  const progressLine = (
    <ResultLine text={progress} tone={/fail/i.test(progress) || progress.includes('Error') ? 'error' : 'plain'} />
  );
  const back = (to: Step) => (
    <button type="button" className="btn-secondary" onClick={() => setStep(to)} disabled={busy}>
      Back
    </button>
  );

  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label="Add Shelly Device">
      <header className="dialog-head">
        <h2>Add Shelly Device</h2>
        <button type="button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </header>

      {step === 'selection' ? (
        <div>
          <p>How would you like to set up your device?</p>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              setRoad('wifi');
              setStep('ap_connect');
            }}
          >
            📡 Set up via Wi-Fi AP (Recommended)
            <small>For a brand-new device — join its Wi-Fi hotspot to configure it.</small>
          </button>
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setRoad('manual_ip');
              setStep('ip_entry');
            }}
          >
            ⚙️ Existing Device (Manual IP)
            <small>For devices already connected to your Wi-Fi.</small>
          </button>
        </div>
      ) : null}

      {step === 'ap_connect' ? (
        <div>
          <h3>Step 1 — join the device's Wi-Fi hotspot</h3>
          <p>
            A new Shelly broadcasts its own setup Wi-Fi. Connect this computer to it first — then we'll hand it your
            Boat/RV Wi-Fi.
          </p>
          <ol>
            <li>Make sure the Shelly is powered on.</li>
            <li>Open your computer's Wi-Fi menu.</li>
            <li>Join the open network named like ShellyPlus…-XXXXXX (no password).</li>
            <li>Your internet may drop while on that network — that's expected. Come back here.</li>
          </ol>
          <button
            type="button"
            disabled={busy}
            onClick={async () => {
              setBusy(true);
              const answer = await checkHotspot();
              setConnected(answer.ok ? answer.label : false);
              setBusy(false);
            }}
          >
            {busy ? 'Checking…' : '🔌 Check connection'}
          </button>
          {connected ? <p>{`✓ Connected to ${connected}.`}</p> : null}
          {connected === false ? (
            <p>Not connected yet — join the “shelly…” Wi-Fi network above, then check again.</p>
          ) : null}
          {connected ? (
            <button type="button" className="btn-primary" onClick={() => setStep('credentials')}>
              Connect to vessel Wi-Fi →
            </button>
          ) : null}
          {connected === false ? (
            <button type="button" className="btn-secondary" onClick={() => setStep('credentials')}>
              Skip check and continue anyway
            </button>
          ) : null}
          {back('selection')}
        </div>
      ) : null}

      {step === 'credentials' ? (
        <div>
          <p>
            ✓ Connected to the Shelly hotspot. Now enter your Boat/RV Wi-Fi — the device will join it and leave its
            setup hotspot. <strong>Double-check the password</strong>; a wrong one is why a device keeps broadcasting
            its shelly… network.
          </p>
          <p>Enter the Wi-Fi details for your Boat/RV network (the device will join this).</p>
          <label htmlFor={ssidField}>Wi-Fi Network Name (SSID)</label>
          {networks && networks.length > 0 ? (
            <select id={ssidField} value={ssid} onChange={(e) => setSsid(e.target.value)}>
              {networks.map((n) => (
                <option key={n.ssid} value={n.ssid}>{`${n.ssid} (${n.rssi} dBm)`}</option>
              ))}
            </select>
          ) : (
            <input
              id={ssidField}
              value={ssid}
              placeholder="e.g. BoatNetwork"
              onChange={(e) => setSsid(e.target.value)}
            />
          )}

          {networks && networks.length > 0 ? (
            <button type="button" className="btn-link" onClick={() => setNetworks(null)}>
              Enter manually instead
            </button>
          ) : null}
          <button
            type="button"
            disabled={busy}
            onClick={async () => {
              setBusy(true);
              try {
                const found = await scanNetworks();
                setNetworks(found);
                setScanNote(found.length === 0 ? 'No networks reported. Enter the SSID manually below.' : '');
                if (found[0]) setSsid((s) => s || (found[0] as ScannedNetwork).ssid);
              } catch {
                setScanNote(
                  "Couldn't reach the Shelly. Make sure you're connected to its Wi-Fi AP, then retry — or type the SSID manually.",
                );
              } finally {
                setBusy(false);
              }
            }}
          >
            {busy && !progress ? 'Scanning…' : '📡 Scan'}
          </button>
          {scanNote ? <p>{scanNote}</p> : null}
          <label>
            Wi-Fi Password
            <input
              type={showPassword ? 'text' : 'password'}
              value={wifiPassword}
              onChange={(e) => setWifiPassword(e.target.value)}
            />
          </label>
          <button
            type="button"
            aria-label={showPassword ? 'Hide password' : 'Show password'}
            onClick={() => setShowPassword((s) => !s)}
          >
            👁️
          </button>
          <label>
            <input
              type="checkbox"
              checked={savedNetwork ? differentWifi : remember}
              onChange={(e) => {
                if (savedNetwork) setDifferentWifi(e.target.checked);
                // Ticking either box keeps this network for the vessel.
                setRemember(e.target.checked || savedNetwork);
              }}
            />
            {savedNetwork ? 'Use a different Wi-Fi for this sensor' : 'Remember this network for this vessel'}
          </label>
          <small>
            {savedNetwork
              ? "The vessel's saved network is filled in above. Tick this to put this sensor on another network — it will become the vessel's saved network."
              : 'Prefills the next sensor you add, and lets a new router join it automatically.'}
          </small>
          <button
            type="button"
            className="btn-primary"
            disabled={busy || ssid.trim() === ''}
            onClick={() => void connectAndArm()}
          >
            {busy && progress ? 'Configuring…' : 'Connect & Arm'}
          </button>
          {progressLine}
          {back('ap_connect')}
        </div>
      ) : null}

      {step === 'ip_entry' ? (
        <div>
          <p>Enter the local IP address of your Shelly device on the network.</p>
          <label>
            Local IP Address
            <input value={address} placeholder="e.g. 192.168.1.50" onChange={(e) => setAddress(e.target.value)} />
          </label>
          <label>
            Shelly Device Password (Optional)
            <input
              type={showPassword ? 'text' : 'password'}
              value={devicePassword}
              placeholder="Leave blank if no auth enabled"
              onChange={(e) => setDevicePassword(e.target.value)}
            />
          </label>
          <button
            type="button"
            aria-label={showPassword ? 'Hide password' : 'Show password'}
            onClick={() => setShowPassword((s) => !s)}
          >
            👁️
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={busy || address.trim() === ''}
            onClick={() => void configureManual()}
          >
            {busy ? 'Configuring...' : 'Configure Device'}
          </button>
          {progressLine}
          {back('selection')}
        </div>
      ) : null}

      {step === 'confirm_type' ? (
        <div>
          <h3>Confirm Device Type</h3>
          {detected.hardware ? <p>{`Detected hardware: ${detected.hardware}`}</p> : null}
          <label>
            {`Sensor type ${autoDetected ? '(auto-detected — change if wrong)' : '(please confirm)'}`}
            <select
              value={role}
              onChange={(e) => {
                setRole(e.target.value as ShellyRole);
                setAutoDetected(false);
              }}
            >
              {SHELLY_ROLES.map((r) => (
                <option key={r} value={r}>
                  {ROLE_LABELS[r]}
                </option>
              ))}
            </select>
          </label>
          {autoDetected ? <p>{`✓ We identified this device as a ${role}. Adjust above if that's not right.`}</p> : null}
          <label>
            Name this device
            <input value={name} placeholder={NAME_PLACEHOLDERS[role]} onChange={(e) => setName(e.target.value)} />
          </label>
          <small>
            How it appears in the app. Leave blank to use the sensor type. You can rename it later in Configuration.
          </small>
          <button type="button" className="btn-primary" disabled={busy} onClick={add}>
            {busy ? 'Adding…' : 'Add Device'}
          </button>
        </div>
      ) : null}

      {step === 'completion' ? (
        <div>
          <h3>Device Armed!</h3>
          <p>
            Your device has been successfully configured to send critical alerts.
            {road === 'wifi' ? ' Reconnect this computer to your normal Boat/RV Wi-Fi.' : ''}
          </p>
          {road === 'wifi' ? (
            <p>
              Give the device a minute to join. If it's still broadcasting its <strong>shelly…</strong> network, the
              Wi-Fi password was almost certainly wrong — remove the device and add it again, double-checking the
              password (tap 👁️ to verify it).
            </p>
          ) : null}
          <button type="button" className="btn-primary" onClick={onClose}>
            Done
          </button>
        </div>
      ) : null}
    </div>
  );
}
