// The Devices tab of the Settings screen: the add menu, the configuration list grouped by what
// each device watches with one device's panel open at a time, its removal, and the battery and
// shore-power alarm thresholds.

import {type InputHTMLAttributes, type ReactNode, useEffect, useRef, useState} from 'react';
import {localStore} from '../../base/storage';
import {useWindowEvent} from '../../base/use_window_event';
import {HealthCheckPanel} from '../../devices/health/HealthCheckPanel';
import {AddLinkTapDialog} from '../../devices/linktap/AddLinkTapDialog';
import {ReadingsSourcePanel} from '../../devices/linktap/ReadingsSourcePanel';
import {AddLoraSensorDialog} from '../../devices/lora/AddLoraSensorDialog';
import {LoraSensorsPanel} from '../../devices/lora/LoraSensorsPanel';
import {LORA_TEXTS} from '../../devices/lora/texts';
import {AddShellyDialog} from '../../devices/setup/AddShellyDialog';
import {deviceLocalHost, factoryReset} from '../../devices/shelly/shelly_rpc';
import {AddHubDialog} from '../../hub/AddHubDialog';
import {HubCard} from '../../hub/HubCard';
import {HubRouterCard} from '../../hub/HubRouterCard';
import {hasLanReach, hubGpsConfigure} from '../../hub/hub_client';
import {routerRequest} from '../../hub/hub_routers';
import {PENDING_DEVICE_KEY} from '../../hub/navigation';
import {isNativeBuild} from '../../platform/build_flags';
import {AddGpsSourceWizard} from '../../positions/add_source/AddGpsSourceWizard';
import {forgetGpsCredentials} from '../../positions/gps_credentials';
import {revokeDeviceToken} from '../../routers/agent/device_token';
import {RouterPanel} from '../../routers/panel/RouterPanel';
import {forgetRouterCredentials} from '../../routers/records/credentials';
import {AddRouterWizard} from '../../routers/wizards/AddRouterWizard';
import {ResultLine} from '../../ui/ResultLine';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import {
  getActiveVehicleId,
  getDevices,
  removeDevice,
  updateDevice,
  type VesselDevice,
} from '../../vessel/vehicle_manager';
import {isDemoVessel} from '../../vessel/vessel_keys';
import type {SettingsField, SettingsRecord} from '../settings_record';
import {type PanelOps, usePanelOps, useSavedFlash} from './device_draft';
import {
  BATTERY_PRESETS,
  deviceKindLine,
  deviceName,
  groupDevices,
  presetThresholds,
  type RemovalSteps,
  removeDeviceWithSideEffects,
  roundVolts,
} from './device_list';
import {GpsSourcePanel} from './GpsSourcePanel';
import {RunProfileEditor} from './RunProfileEditor';
import {
  BluetoothRow,
  CalibrationBlock,
  FirmwareBlock,
  IdentityBlock,
  ReportingBox,
  TemperatureBlock,
} from './ShellyPanel';
import {PANEL_TEXTS as T} from './texts';
import {UsageHistoryReset} from './UsageHistoryReset';

const REMOVAL_STEPS: RemovalSteps = {
  factoryReset,
  routerAction: (body) => routerRequest(body),
  hubGpsConfigure: (body) => hubGpsConfigure(body),
  getDevices,
  updateDevice,
  removeDevice,
  forgetGpsCredentials,
  forgetRouterCredentials: (id) => forgetRouterCredentials(id),
  revokeDeviceToken: (id) => revokeDeviceToken(id),
};

export type Dialog =
  | {kind: 'hub' | 'shelly' | 'linktap' | 'gps' | 'lora'}
  | {kind: 'router'; vendor?: string; gpsFirst?: boolean}
  | null;

export interface DevicesTabProps {
  record: SettingsRecord;
  setField: <F extends SettingsField>(field: F, value: SettingsRecord[F]) => void;
  removalSteps?: RemovalSteps;
  /** What the hub's card shows at its end (the support activity, from an area this one cannot import). */
  hubCardEnd?: (hub: VesselDevice) => ReactNode;
}

/** What this build reaches on the boat's network: the hub, and devices such as a Shelly sensor. */
export interface LanReach {
  hub: boolean;
  devices: boolean;
}

const buildLanReach = (): LanReach => ({hub: hasLanReach(), devices: isNativeBuild});

export function AddMenu({
  onOpen,
  loraBlocked,
  chosen = null,
  lan = buildLanReach(),
}: {
  onOpen: (dialog: Dialog) => void;
  loraBlocked: string | null;
  /** The type whose form is open, shown chosen. */
  chosen?: NonNullable<Dialog>['kind'] | null;
  lan?: LanReach;
}) {
  const look = (kind: NonNullable<Dialog>['kind']) =>
    kind === chosen ? 'btn-secondary add-tile add-tile-chosen' : 'btn-secondary add-tile';
  // Set-up speaks to the hub and the sensor on the boat's network, which only the apps reach.
  const lanBlocked: Partial<Record<NonNullable<Dialog>['kind'], string>> = {
    ...(lan.hub ? {} : {hub: T.hubNeedsApp}),
    ...(lan.devices ? {} : {shelly: T.shellyNeedsApp}),
  };
  const tiles: [NonNullable<Dialog>['kind'], string, string, string][] = [
    ['hub', '🛰️', 'Hub', 'This computer, or a headless one on your network'],
    ['shelly', '⚡', 'Shelly Sensor', 'Power, Voltage, or Flood'],
    ['linktap', '🚰', 'LinkTap Valve', 'Water Shutoff Valve'],
    ['gps', '📡', 'GPS / Location', 'Router GPS, NMEA, or this phone'],
    ['router', '📶', 'Router / Connectivity', 'Signal, data use, and its GPS'],
  ];
  const blockedNotes = Object.values(lanBlocked);
  return (
    <section className="glass-card">
      <h3>Add a New Device</h3>
      <p>Select the type of device you want to add to this vessel.</p>
      <div className="add-tiles">
        {tiles.map(([kind, icon, title, sub]) => (
          <button
            key={title}
            type="button"
            className={look(kind)}
            aria-pressed={kind === chosen}
            disabled={lanBlocked[kind] !== undefined}
            title={lanBlocked[kind]}
            onClick={() => onOpen({kind})}
          >
            {icon} {title} <span className="settings-muted">{sub}</span>
          </button>
        ))}
        <button
          type="button"
          className={look('lora')}
          aria-pressed={chosen === 'lora'}
          disabled={loraBlocked !== null}
          onClick={() => onOpen({kind: 'lora'})}
        >
          📻 {LORA_TEXTS.tileTitle} <span className="settings-muted">{LORA_TEXTS.tileNote}</span>
        </button>
      </div>
      {loraBlocked !== null && <p className="settings-muted">{loraBlocked}</p>}
      {blockedNotes.length > 0 && (
        <p className="settings-muted">
          {blockedNotes.join('. ')}. {T.setUpNeedsApp}
        </p>
      )}
    </section>
  );
}

function DevicePanel({
  device,
  canChange,
  valveCount,
  vesselName,
  ops,
  hubCardEnd,
  onRemove,
}: {
  device: VesselDevice;
  canChange: boolean;
  valveCount: number;
  vesselName: string;
  ops: PanelOps;
  hubCardEnd: ((hub: VesselDevice) => ReactNode) | undefined;
  onRemove: () => void;
}) {
  const enabled = device.enabled !== false;
  const shelly = device.type === 'shelly_sensor';
  const valve = device.type === 'linktap_valve';
  const enabledFlash = useSavedFlash();
  return (
    <div className="settings-block">
      <label>
        <input
          type="checkbox"
          checked={enabled}
          onChange={(event) => {
            updateDevice(device.id, {enabled: event.target.checked});
            enabledFlash.flash();
          }}
        />{' '}
        Device Enabled
      </label>
      {enabledFlash.shown && <ResultLine inline text="✓ Saved" tone="ok" announce="none" />}
      <p className="settings-muted">When off, this device isn't polled and is skipped on startup auto-connect.</p>
      {shelly && <HealthCheckPanel device={device} host={deviceLocalHost(device)} />}
      {shelly && <ReportingBox device={device} ops={ops} />}
      {valve && (
        <>
          <HealthCheckPanel device={device} />
          <ReadingsSourcePanel multipleValves={valveCount > 1} />
          {canChange && <UsageHistoryReset device={device} ops={ops} />}
        </>
      )}
      {device.type === 'network_device' &&
        (device.hubRole === true ? (
          <HubCard device={device} end={hubCardEnd?.(device)} />
        ) : device.netManagedBy === 'hub' ? (
          <HubRouterCard device={device} canChange={canChange} />
        ) : (
          <RouterPanel device={device} canChange={canChange} />
        ))}
      {shelly && (
        <>
          <BluetoothRow device={device} ops={ops} />
          <FirmwareBlock device={device} ops={ops} />
        </>
      )}
      {valve && <RunProfileEditor device={device} />}
      {shelly && <IdentityBlock device={device} ops={ops} />}
      {shelly && device.role === 'Environmental Sensor' && <TemperatureBlock device={device} ops={ops} />}
      {shelly && device.role === 'Low Power Sensor' && <CalibrationBlock device={device} ops={ops} />}
      {device.type === 'gps_source' && <GpsSourcePanel source={device} vesselName={vesselName} ops={ops} />}
      <button type="button" className="btn-danger-glow" onClick={onRemove}>
        🗑️ Remove device
      </button>
    </div>
  );
}

function RemoveDialog({
  device,
  steps,
  onDone,
  onCancel,
}: {
  device: VesselDevice;
  steps: RemovalSteps;
  onDone: () => void;
  onCancel: () => void;
}) {
  const [reset, setReset] = useState(false);
  const [busy, setBusy] = useState(false);
  const shelly = device.type === 'shelly_sensor';
  const known = typeof device.localIp === 'string' && device.localIp !== '';
  return (
    <div className="settings-confirm" role="dialog" aria-label="Remove Device">
      <h4>Remove Device</h4>
      <p>
        Remove <strong>{deviceName(device)}</strong> from this vehicle? It will no longer be monitored in the app.
      </p>
      {shelly && (
        <>
          <label>
            <input type="checkbox" checked={reset} onChange={(event) => setReset(event.target.checked)} /> Also factory
            reset the device — erases its Wi-Fi credentials and settings so it can be set up fresh.
          </label>
          <p className="settings-muted">
            {known
              ? 'Requires being on the same Wi-Fi network as the device.'
              : "⚠️ This device's local IP isn't known, so the reset signal can't be sent. It will only be removed from the app."}
          </p>
        </>
      )}
      <button type="button" className="btn-secondary" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
      <button
        type="button"
        className="btn-danger-glow"
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          await removeDeviceWithSideEffects(device, reset, steps);
          setBusy(false);
          onDone();
        }}
      >
        {busy ? 'Removing…' : reset && known ? 'Reset & Remove' : 'Remove'}
      </button>
    </div>
  );
}

/** A number field that lets a person clear it while typing; each finite entry is handed on. */
function NumberField({
  value,
  onValue,
  ...input
}: {value: number; onValue: (value: number) => void} & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'value' | 'onChange'
>) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((shown) => (Number(shown) === value && shown !== '' ? shown : String(value)));
  }, [value]);
  return (
    <input
      {...input}
      className="form-input"
      type="number"
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const parsed = Number(event.target.value);
        if (event.target.value !== '' && Number.isFinite(parsed)) onValue(parsed);
      }}
    />
  );
}

function Thresholds({record, setField}: Pick<DevicesTabProps, 'record' | 'setField'>) {
  const choose = (type: string, system: string) => {
    setField('battType', type);
    setField('battSystemV', system);
    const preset = presetThresholds(type, system);
    if (!preset) return;
    setField('battCritVoltage', preset.crit);
    setField('battLowVoltage', preset.low);
    setField('battNormalVoltage', preset.normal);
    setField('battChargeVoltage', preset.charge);
    setField('battOverVoltage', preset.over);
  };
  const batteryFields: [SettingsField, string, string][] = [
    ['battCritVoltage', 'Critical Voltage', 'Triggers critical alarm'],
    ['battLowVoltage', 'Low Voltage', 'Triggers low-battery warning'],
    ['battNormalVoltage', 'Normal Voltage', 'Nominal resting voltage'],
    ['battChargeVoltage', 'Charging', 'Indicates charging in progress'],
    ['battOverVoltage', 'Over Voltage', 'Triggers over-voltage alarm'],
  ];
  const shoreFields: [SettingsField, string, number, number, string][] = [
    ['shoreCritLowV', 'Critical Low', 0, 120, 'Triggers critical alarm'],
    ['shoreLowV', 'Low Voltage', 0, 120, 'Triggers low-voltage warning'],
    ['shoreNormalV', 'Normal Voltage', 90, 160, 'Nominal line voltage'],
    ['shoreHighV', 'High Voltage', 110, 160, 'Triggers high-voltage warning'],
    ['shoreCritHighV', 'Critical High', 110, 160, 'Triggers critical alarm'],
  ];
  return (
    <>
      <section className="glass-card">
        <h3>Fresh Water</h3>
        <p>
          Normal Run Profile settings are now configured per device. Go to <strong>Configuration</strong> → select a
          valve → tap the ⚙️ gear icon.
        </p>
        <h3>High Water/Flood</h3>
        <p>No advanced settings currently available.</p>
      </section>
      <section className="glass-card">
        <h3>Batteries</h3>
        <p className="settings-muted">Alert thresholds applied to house and engine battery sensors.</p>
        <label className="form-label">
          Battery Type
          <select
            className="form-input"
            value={record.battType}
            onChange={(event) => choose(event.target.value, record.battSystemV)}
          >
            {BATTERY_PRESETS.map((p) => (
              <option key={p.type} value={p.type}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        <label className="form-label">
          System
          <select
            className="form-input"
            value={record.battSystemV}
            onChange={(event) => choose(record.battType, event.target.value)}
          >
            <option value="12">12 V</option>
            <option value="24">24 V</option>
          </select>
        </label>
        <p className="settings-muted">
          Choosing a battery type / system fills the thresholds below with recommended values. Pick Custom (manual) — or
          just edit any field — to set your own.
        </p>
        {batteryFields.map(([field, label, help]) => (
          <div key={field} className="form-label">
            {label}
            <NumberField
              aria-label={label}
              min={8}
              max={35}
              step={0.1}
              value={record[field] as number}
              onValue={(value) => {
                setField(field, roundVolts(value) as never);
                setField('battType', 'custom');
              }}
            />
            <span className="settings-muted">{help}</span>
          </div>
        ))}
      </section>
      <section className="glass-card">
        <h3>⚡ Shore Power</h3>
        <p className="settings-muted">Alert thresholds applied to shore power / AC inlet sensors.</p>
        {shoreFields.map(([field, label, min, max, help]) => (
          <div key={field} className="form-label">
            {label}
            <NumberField
              aria-label={label}
              min={min}
              max={max}
              step={1}
              value={record[field] as number}
              onValue={(value) => setField(field, value as never)}
            />
            <span className="settings-muted">V · {help}</span>
          </div>
        ))}
      </section>
    </>
  );
}

export function DevicesTab({record, setField, removalSteps = REMOVAL_STEPS, hubCardEnd}: DevicesTabProps) {
  const [sub, setSub] = useState<'add' | 'config' | 'advanced'>('config');
  const [devices, setDevices] = useState(getDevices);
  const [open, setOpen] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{id: string; name: string} | null>(null);
  const [removing, setRemoving] = useState<VesselDevice | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const standing = useStanding();
  const ops = usePanelOps();
  const refresh = () => setDevices(getDevices());
  useWindowEvent('settings_updated', refresh);
  // A hub screen may have asked for one device to be opened: taken once, whether or not it is listed.
  useEffect(() => {
    const pending = localStore.text(PENDING_DEVICE_KEY);
    if (pending === null) return;
    localStore.remove(PENDING_DEVICE_KEY);
    if (getDevices().some((d) => d.id === pending)) {
      setSub('config');
      setOpen(pending);
    }
  }, []);
  const canChange = can(standing, 'change_settings');
  const vid = getActiveVehicleId();
  const vesselName = record.vesselNickname || 'this vessel';
  const loraBlocked = isDemoVessel(vid)
    ? LORA_TEXTS.demo
    : !can(standing, 'add_device')
      ? LORA_TEXTS.addForbidden
      : null;
  const closeDialog = () => {
    setDialog(null);
    refresh();
  };
  // A type's form belongs to the Add tab: it closes when another tab is chosen.
  const chooseSub = (next: typeof sub) => {
    if (next !== 'add') setDialog(null);
    setSub(next);
  };
  // The chosen type's form opens below the menu, out of sight in a small window: it is brought
  // into view.
  const formPlace = useRef<HTMLDivElement | null>(null);
  const dialogKind = dialog?.kind ?? null;
  useEffect(() => {
    if (dialogKind !== null) formPlace.current?.scrollIntoView?.({block: 'start', behavior: 'smooth'});
  }, [dialogKind]);

  const saveName = () => {
    if (!renaming) return;
    const name = renaming.name.trim();
    const current = devices.find((d) => d.id === renaming.id);
    if (name !== '' && current && name !== current.name) updateDevice(renaming.id, {name});
    setRenaming(null);
    refresh();
  };

  return (
    <>
      <div className="settings-subtabs" role="tablist" aria-label="Devices">
        {(
          [
            ['add', '+ Add a device'],
            ['config', 'Configuration'],
            ['advanced', 'Advanced Options'],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} onClick={() => chooseSub(id)}>
            {label}
          </button>
        ))}
      </div>
      {sub === 'add' && <AddMenu onOpen={setDialog} loraBlocked={loraBlocked} chosen={dialog?.kind ?? null} />}
      {sub === 'config' && (
        <section className="glass-card">
          {devices.length === 0 ? (
            <p>No devices configured. Go to "+ Add a device" to get started.</p>
          ) : (
            groupDevices(devices).map((group) => (
              <div key={group.label} className="settings-block">
                <h4>
                  {group.icon} {group.label}
                </h4>
                {group.devices.length === 0 ? (
                  <p className="settings-muted">No {group.label.toLowerCase()} devices configured.</p>
                ) : (
                  <ul className="settings-list">
                    {group.devices.map((device) => (
                      <li key={device.id} className={device.enabled === false ? 'settings-muted' : undefined}>
                        <div className="settings-row">
                          {renaming?.id === device.id ? (
                            <input
                              className="form-input"
                              aria-label="Device name"
                              placeholder={String(device.role ?? '')}
                              value={renaming.name}
                              onChange={(event) => setRenaming({id: device.id, name: event.target.value})}
                              onBlur={saveName}
                              onKeyDown={(event) => {
                                if (event.key === 'Enter') saveName();
                                if (event.key === 'Escape') setRenaming(null);
                              }}
                            />
                          ) : (
                            <strong>{deviceName(device)}</strong>
                          )}
                          {device.enabled === false && <span className="status-chip">DISABLED</span>}
                          <button
                            type="button"
                            className="btn-secondary"
                            title="Device Settings"
                            aria-label={`Device Settings ${deviceName(device)}`}
                            onClick={() => {
                              ops.clear();
                              setOpen(open === device.id ? null : device.id);
                            }}
                          >
                            ⚙️
                          </button>
                          {open === device.id && (
                            <button
                              type="button"
                              className="btn-secondary"
                              title="Rename this device"
                              onClick={() => setRenaming({id: device.id, name: String(device.name ?? '')})}
                            >
                              ✏️
                            </button>
                          )}
                        </div>
                        <div className="settings-muted">{deviceKindLine(device)}</div>
                        {open === device.id && (
                          <DevicePanel
                            device={device}
                            canChange={canChange}
                            valveCount={devices.filter((d) => d.type === 'linktap_valve').length}
                            vesselName={vesselName}
                            ops={ops}
                            hubCardEnd={hubCardEnd}
                            onRemove={() => setRemoving(device)}
                          />
                        )}
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            ))
          )}
          {vid !== '' && !isDemoVessel(vid) && <LoraSensorsPanel vid={vid} />}
        </section>
      )}
      {sub === 'advanced' && <Thresholds record={record} setField={setField} />}
      {removing && (
        <RemoveDialog
          device={removing}
          steps={removalSteps}
          onCancel={() => setRemoving(null)}
          onDone={() => {
            if (open === removing.id) setOpen(null);
            setRemoving(null);
            refresh();
          }}
        />
      )}
      <div ref={formPlace} className="add-form-place">
        {dialog?.kind === 'hub' && <AddHubDialog onClose={closeDialog} />}
        {dialog?.kind === 'shelly' && <AddShellyDialog onClose={closeDialog} />}
        {dialog?.kind === 'linktap' && <AddLinkTapDialog onClose={closeDialog} />}
        {dialog?.kind === 'gps' && (
          <AddGpsSourceWizard
            fromDevices
            onManagedRouter={(vendor) => setDialog({kind: 'router', vendor, gpsFirst: true})}
            onClose={closeDialog}
          />
        )}
        {dialog?.kind === 'router' && (
          <AddRouterWizard
            {...(dialog.vendor ? {vendor: dialog.vendor} : {})}
            {...(dialog.gpsFirst ? {gpsFirst: true} : {})}
            vesselName={vesselName}
            onClose={closeDialog}
          />
        )}
        {dialog?.kind === 'lora' && <AddLoraSensorDialog vid={vid} onClose={closeDialog} />}
      </div>
    </>
  );
}
