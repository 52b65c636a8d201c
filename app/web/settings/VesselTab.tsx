// The Vessel tab of the Settings screen: the active vessel profile, its nickname, units and time
// zone, the vessel the app opens with, this computer as a hub, the change history and the danger
// zone.

import {useCallback, useEffect, useRef, useState} from 'react';
import {messageOf} from '../base/errors';
import {emitWindowEvent} from '../base/events';
import type {JsonRecord} from '../base/json';
import {useWindowEvent} from '../base/use_window_event';
import {useVisibleInterval} from '../base/visible_interval';
import {type AccountDocument, updateUserConfig} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {hubSignedState} from '../hub/claiming';
import {probeHub} from '../hub/hub_client';
import {hubPing} from '../hub/hub_discovery';
import {ResultLine} from '../ui/ResultLine';
import {vehicleDeletion} from '../vessel/deletion';
import {hideDemoVessel, isDemoEmail} from '../vessel/demo';
import {can, memberList} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {addNewVehicle, deleteVehicle, getActiveVehicleId, switchVehicle} from '../vessel/vehicle_manager';
import {isDemoVessel, type VehiclesMap} from '../vessel/vessel_keys';
import {AdvancedVesselSettings} from './AdvancedVesselSettings';
import {ChangeHistoryPanel} from './ChangeHistoryPanel';
import type {SettingsField, SettingsRecord} from './settings_record';
import {platformZones} from './settings_record';

export const HUB_RECHECK_MS = 30000;

export interface VesselTabProps {
  record: SettingsRecord;
  setField: <F extends SettingsField>(field: F, value: SettingsRecord[F]) => void;
  vehicles: VehiclesMap;
  activeId: string;
  uid: string | null;
  email: string | null;
  account: AccountDocument | null;
  /** The active vessel's cloud document, when the cloud has one. */
  cloudDoc: JsonRecord | undefined;
  listLoaded: boolean;
  cloud?: CloudCallOptions;
}

const vesselName = (vehicles: VehiclesMap, vid: string) => {
  const name = vehicles[vid]?.config.lt_vessel_name;
  return typeof name === 'string' && name !== '' ? name : vid;
};

function ActiveVesselProfile({vehicles, activeId}: Pick<VesselTabProps, 'vehicles' | 'activeId'>) {
  const [choice, setChoice] = useState(activeId);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  useEffect(() => setChoice(activeId), [activeId]);
  // A change made elsewhere puts the choice back on the vessel that is active now.
  useWindowEvent('settings_updated', () => setChoice(getActiveVehicleId()));
  const create = () => {
    const vid = addNewVehicle(name.trim(), 'boat');
    switchVehicle(vid);
    setAdding(false);
    setName('');
  };
  return (
    <section className="glass-card">
      <h3>Active Vessel Profile</h3>
      <div className="settings-row">
        <select
          className="form-input"
          aria-label="Active Vessel Profile"
          value={choice}
          onChange={(event) => setChoice(event.target.value)}
        >
          {Object.keys(vehicles).map((vid) => (
            <option key={vid} value={vid}>
              {vesselName(vehicles, vid)}
              {vid === activeId ? ' (Active)' : ''}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="btn-secondary"
          disabled={choice === activeId}
          onClick={() => switchVehicle(choice)}
        >
          Switch
        </button>
        <button type="button" className="btn-secondary" onClick={() => setAdding(true)}>
          + New
        </button>
      </div>
      {adding && (
        <div className="settings-confirm" role="dialog" aria-label="Add New Vessel">
          <h4>Add New Vessel</h4>
          <p>What would you like to call this new vessel?</p>
          <input
            className="form-input"
            placeholder="e.g. Sea Breeze, Second Boat..."
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <button type="button" className="btn-secondary" onClick={() => setAdding(false)}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={name.trim() === ''} onClick={create}>
            Create
          </button>
        </div>
      )}
    </section>
  );
}

function Nickname({record, setField}: Pick<VesselTabProps, 'record' | 'setField'>) {
  const [editing, setEditing] = useState(false);
  return (
    <section className="glass-card">
      <h3>Vessel Nickname</h3>
      {editing ? (
        <div className="settings-row">
          <input
            className="form-input"
            aria-label="Vessel Nickname"
            placeholder="e.g. Sea Breeze"
            value={record.vesselNickname}
            onChange={(event) => setField('vesselNickname', event.target.value)}
          />
          <button type="button" className="btn-primary" onClick={() => setEditing(false)}>
            Save
          </button>
        </div>
      ) : (
        <div className="settings-row">
          <span>{record.vesselNickname === '' ? 'Unnamed Vessel' : record.vesselNickname}</span>
          <button type="button" className="btn-secondary" onClick={() => setEditing(true)}>
            Edit
          </button>
        </div>
      )}
    </section>
  );
}

function Units({record, setField}: Pick<VesselTabProps, 'record' | 'setField'>) {
  const zones = platformZones();
  const shownZones = zones.length > 0 ? zones : [record.timeZone];
  const matched = record.unitSystem === 'metric' ? '°C' : '°F';
  return (
    <section className="glass-card">
      <label className="form-label">
        Units
        <select
          className="form-input"
          value={record.unitSystem}
          onChange={(event) => setField('unitSystem', event.target.value)}
        >
          <option value="metric">Metric (Liters)</option>
          <option value="imperial">Imperial (Gallons)</option>
        </select>
      </label>
      <label className="form-label">
        Temperature
        <select
          className="form-input"
          value={record.tempUnit}
          onChange={(event) => setField('tempUnit', event.target.value as SettingsRecord['tempUnit'])}
        >
          <option value="auto">Match units ({matched})</option>
          <option value="f">Fahrenheit (°F)</option>
          <option value="c">Celsius (°C)</option>
        </select>
      </label>
      <label className="form-label">
        Time Zone
        <select
          className="form-input"
          value={record.timeZone}
          onChange={(event) => setField('timeZone', event.target.value)}
        >
          {(shownZones.includes(record.timeZone) ? shownZones : [record.timeZone, ...shownZones]).map((zone) => (
            <option key={zone} value={zone}>
              {zone}
            </option>
          ))}
        </select>
      </label>
    </section>
  );
}

function StartupChoice({
  vehicles,
  account,
  email,
  cloud,
}: Pick<VesselTabProps, 'vehicles' | 'account' | 'email' | 'cloud'>) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const vids = Object.keys(vehicles);
  if (vids.length === 0) return null;
  const mode = account?.startupMode === 'default' ? 'default' : 'last';
  const stored = account?.activeVehicleId ?? '';
  const valid = vids.includes(stored);
  const demo = isDemoEmail(email);
  const save = async (changes: Record<string, unknown>) => {
    setSaving(true);
    setError('');
    try {
      await updateUserConfig(changes, cloud);
    } catch (reason) {
      setError(messageOf(reason, 'Could not save.') || 'Could not save.');
    } finally {
      setSaving(false);
    }
  };
  return (
    <section className="glass-card">
      <h3>When the app opens</h3>
      <select
        className="form-input"
        aria-label="When the app opens"
        value={mode}
        disabled={demo || saving}
        onChange={(event) =>
          void save(
            event.target.value === 'default'
              ? {startupMode: 'default', activeVehicleId: valid ? stored : vids[0]}
              : {startupMode: 'last'},
          )
        }
      >
        <option value="last">Last used vessel</option>
        <option value="default">A specific vessel</option>
      </select>
      {mode === 'default' && (
        <select
          className="form-input"
          aria-label="Vessel to open"
          value={valid ? stored : ''}
          disabled={demo || saving}
          onChange={(event) => void save({startupMode: 'default', activeVehicleId: event.target.value})}
        >
          {!valid && <option value="">Choose a vessel…</option>}
          {vids.map((vid) => (
            <option key={vid} value={vid}>
              {vesselName(vehicles, vid)}
            </option>
          ))}
        </select>
      )}
      {saving && <p className="settings-muted">Saving…</p>}
      <ResultLine text={error} tone="error" announce="none" />
      <p className="settings-muted">
        {mode === 'default'
          ? valid
            ? 'Opens this vessel every time you log in.'
            : 'No vessel chosen yet — pick one, or the app opens whichever you used last.'
          : 'Opens whichever vessel you used last on this device.'}
      </p>
    </section>
  );
}

function HubServiceCard() {
  const [signed, setSigned] = useState(false);
  // Only the newest check's answer counts, and none after unmount.
  const newest = useRef(0);
  useEffect(
    () => () => {
      newest.current = -1;
    },
    [],
  );
  const check = useCallback(() => {
    if (newest.current < 0) return;
    const mine = ++newest.current;
    void (async () => {
      const ping = await hubPing();
      const probe = await probeHub();
      if (newest.current === mine)
        setSigned(hubSignedState(ping.registered, probe.reachable ? probe.status : null).signed);
    })();
  }, []);
  useWindowEvent('settings_updated', check);
  // The recheck only feeds this card: it pauses while the page is hidden.
  useVisibleInterval(check, HUB_RECHECK_MS);
  return (
    <section className="glass-card">
      <h3>🖥️ Run this device as an always-on hub</h3>
      <p>
        A hub is a computer that stays at the vessel and carries its local work — gateway telemetry, local control, and
        cloud reporting — even when nobody has the app open.
      </p>
      <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'hub')}>
        {signed ? 'Stop / Manage Hub Service' : 'Start / Manage Hub Service'}
      </button>
    </section>
  );
}

function DangerZone({vehicles, activeId, uid, cloudDoc, listLoaded, record, cloud}: VesselTabProps) {
  const [open, setOpen] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [askDemo, setAskDemo] = useState(false);

  if (isDemoVessel(activeId)) {
    return (
      <section className="glass-card">
        <h3>Danger Zone</h3>
        <button type="button" className="btn-danger-glow" onClick={() => setAskDemo(true)}>
          Remove demo boat
        </button>
        {askDemo && (
          <div className="settings-confirm" role="alertdialog" aria-label="Remove demo boat">
            <p>Remove the demo boat from your list? You can load it again later.</p>
            <button type="button" className="btn-secondary" onClick={() => setAskDemo(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="btn-primary"
              onClick={() => {
                setAskDemo(false);
                void hideDemoVessel(cloud).catch(() => undefined);
              }}
            >
              OK
            </button>
          </div>
        )}
        <p className="settings-muted">
          The demo boat is shared with everyone. Removing it only takes it off your list.
        </p>
      </section>
    );
  }

  const only = Object.keys(vehicles).length <= 1;
  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      const result = await vehicleDeletion({vid: activeId, doc: cloudDoc, uid: uid ?? '', listLoaded}, cloud);
      if (!result.done) {
        setError(
          result.errors.length > 0
            ? `Nothing was deleted — this vessel and its data are still here. ${result.errors.join('; ')}`
            : 'Something went wrong and nothing was deleted. Please try again.',
        );
        return;
      }
      deleteVehicle(activeId);
      setOpen(false);
      setTicked(false);
    } catch {
      setError('Something went wrong and nothing was deleted. Please try again.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="glass-card">
      <h3>Danger Zone</h3>
      <button type="button" className="btn-danger-glow" disabled={only} onClick={() => setOpen(true)}>
        Delete this Vessel
      </button>
      {only && (
        // Settings has no account tab: the account is its own screen, opened from the vessel menu.
        <p className="settings-muted">
          You cannot delete your only vessel. To remove everything, delete your account on the{' '}
          <button type="button" className="link-button" onClick={() => emitWindowEvent('navigate_view', 'account')}>
            Account Profile
          </button>{' '}
          screen (in the vessel menu at the top).
        </p>
      )}
      {open && (
        <div className="settings-confirm" role="dialog" aria-label="Delete Vessel">
          <h4>Delete Vessel</h4>
          <p>
            Are you sure you want to delete{' '}
            {record.vesselNickname === '' ? 'this vessel' : <strong>{record.vesselNickname}</strong>}? This action
            cannot be undone.
          </p>
          <label>
            <input type="checkbox" checked={ticked} onChange={(event) => setTicked(event.target.checked)} /> I
            understand that all account information and device data for this vessel will be permanently deleted.
          </label>
          <ResultLine text={error} tone="error" announce="alert" />
          <button
            type="button"
            className="btn-secondary"
            onClick={() => {
              setOpen(false);
              setError('');
            }}
          >
            Cancel
          </button>
          <button type="button" className="btn-danger-glow" disabled={!ticked || busy} onClick={() => void confirm()}>
            {busy ? 'Deleting…' : 'Delete Permanently'}
          </button>
        </div>
      )}
    </section>
  );
}

export function VesselTab(props: VesselTabProps) {
  const standing = useStanding();
  const members = Object.fromEntries(memberList(props.cloudDoc).map((m) => [m.uid, {email: m.email}]));
  const showHistory = can(standing, 'manage_members') && props.cloudDoc !== undefined && !isDemoVessel(props.activeId);
  return (
    <>
      <ActiveVesselProfile vehicles={props.vehicles} activeId={props.activeId} />
      <Nickname record={props.record} setField={props.setField} />
      <Units record={props.record} setField={props.setField} />
      <AdvancedVesselSettings
        vid={props.activeId}
        email={props.email}
        record={props.record}
        setField={props.setField}
        cloud={props.cloud}
      />
      <StartupChoice vehicles={props.vehicles} account={props.account} email={props.email} cloud={props.cloud} />
      <HubServiceCard />
      {showHistory && <ChangeHistoryPanel vid={props.activeId} members={members} cloud={props.cloud} />}
      <DangerZone {...props} />
    </>
  );
}
