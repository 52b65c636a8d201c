// The "Add Shelly Device" dialog: the hotspot road for a brand-new device (HotspotStep, then
// WifiCredentialsStep) and the manual road for one already on the boat's network
// (ManualAddressStep), then the confirmation of its type and name (ConfirmTypeStep), and whether it
// is armed: "Device Armed!" only when its reports will be taken, else what is missing.

import './setup.css';

import {useEffect, useState} from 'react';
import {messageOf} from '../../base/errors';
import {localStore} from '../../base/storage';
import {cloudSession} from '../../cloud/session';
import {currentStanding} from '../../vessel/roles';
import {addDevice} from '../../vessel/vehicle_manager';
import {readActiveVehicleId} from '../../vessel/vessel_keys';
import {fetchVesselWifi, vesselWifiIfAllowed} from '../secrets/vessel_secrets';
import {temperatureUnit} from '../sensors/sensor_metric';
import {ConfirmTypeStep} from './ConfirmTypeStep';
import {HotspotStep} from './HotspotStep';
import {ManualAddressStep} from './ManualAddressStep';
import {EMPTY_FORM, type FormChange, type ShellyForm, type Step} from './shelly_form';
import {type Detected, runHotspotRoad, runManualRoad, shellyDeviceRecord, UNKNOWN_ID} from './shelly_setup';
import {ARMING} from './texts';
import {WifiCredentialsStep} from './WifiCredentialsStep';

const vesselTempUnit = () =>
  temperatureUnit(
    {},
    {tempUnit: localStore.text('lt_temp_unit') ?? '', unitSystem: localStore.text('lt_unit') ?? 'imperial'},
  );

export function AddShellyDialog({onClose}: {onClose: () => void}) {
  const vid = readActiveVehicleId();
  const [step, setStep] = useState<Step>('selection');
  const [road, setRoad] = useState<'wifi' | 'manual_ip'>('wifi');
  const [progress, setProgress] = useState('');
  const [busy, setBusy] = useState(false);
  const [detected, setDetected] = useState<Detected>({id: UNKNOWN_ID, role: null, hardware: ''});
  const [form, setForm] = useState<ShellyForm>(EMPTY_FORM);
  const change: FormChange = (patch) => setForm((f) => ({...f, ...(typeof patch === 'function' ? patch(f) : patch)}));

  useEffect(() => {
    const {role: myRole, isOwner} = currentStanding();
    const fill = (wifi: {ssid: string; password: string} | null) => {
      if (!wifi) return;
      setForm((f) => ({
        ...f,
        ssid: f.ssid || wifi.ssid,
        wifiPassword: f.wifiPassword || wifi.password,
        remember: true,
        savedNetwork: true,
      }));
    };
    const local = vesselWifiIfAllowed(vid, myRole, isOwner);
    if (local) fill(local);
    else void fetchVesselWifi(vid, myRole, isOwner).then(fill);
  }, [vid]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };
  const signedIn = cloudSession().uid() !== null;

  /** Runs a road; what it found is confirmed next, and a stop sentence stays on the step. */
  const runRoad = (task: () => Promise<Detected>) =>
    run(async () => {
      try {
        const found = await task();
        setDetected(found);
        if (found.role) change({role: found.role, autoDetected: true});
        setStep('confirm_type');
      } catch (reason) {
        setProgress(messageOf(reason));
      }
    });

  const connectAndArm = () =>
    runRoad(() =>
      runHotspotRoad(
        {
          vid,
          ssid: form.ssid,
          password: form.wifiPassword,
          remember: form.remember,
          signedIn,
          tempUnit: vesselTempUnit(),
        },
        setProgress,
      ),
    );

  const configureManual = () =>
    runRoad(() =>
      runManualRoad(
        {vid, address: form.address.trim(), password: form.devicePassword, signedIn, tempUnit: vesselTempUnit()},
        setProgress,
      ),
    );

  const add = () => {
    setBusy(true);
    addDevice(shellyDeviceRecord(detected, form.role, form.name, road === 'manual_ip' ? form.address : undefined));
    setBusy(false);
    setStep('completion');
  };

  const steps = {form, change, busy, run, go: setStep};
  const arming = detected.arming ?? {armed: false, where: null, reason: ARMING.nothingTaken};
  return (
    <div className="dialog" role="dialog" aria-modal="true" aria-label="Add Shelly Device">
      <header className="dialog-head">
        <h2>Add Shelly Device</h2>
        <button type="button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </header>

      {step === 'selection' ? (
        <div className="setup-choices">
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

      {step === 'ap_connect' ? <HotspotStep {...steps} /> : null}
      {step === 'credentials' ? (
        <WifiCredentialsStep {...steps} progress={progress} onConnect={() => void connectAndArm()} />
      ) : null}
      {step === 'ip_entry' ? (
        <ManualAddressStep {...steps} progress={progress} onConfigure={() => void configureManual()} />
      ) : null}
      {step === 'confirm_type' ? (
        <ConfirmTypeStep form={form} change={change} busy={busy} hardware={detected.hardware} onAdd={add} />
      ) : null}

      {step === 'completion' ? (
        <div>
          <h3>{arming.armed ? ARMING.armedTitle : ARMING.notArmedTitle}</h3>
          <p>
            {arming.armed ? (arming.where === 'hub' ? ARMING.armedHub : ARMING.armedCloud) : arming.reason}
            {road === 'wifi' ? ' Reconnect this computer to your normal Boat/RV Wi-Fi.' : ''}
          </p>
          {/* Armed: why the road is the one it is; not armed: when the app mends it. */}
          <p>
            {arming.armed
              ? arming.reason
              : form.role === 'Flood Sensor' || form.role === 'Environmental Sensor'
                ? ARMING.laterSleepy
                : ARMING.laterAwake}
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
