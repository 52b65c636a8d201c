// The Devices tab of the Settings screen: the add menu, the configuration list grouped by what
// each device watches with one device's panel open at a time, its removal, and the battery and
// shore-power alarm thresholds.

import {type ReactNode, useEffect, useRef, useState} from 'react';
import {localStore} from '../../base/storage';
import {useWindowEvent} from '../../base/use_window_event';
import {AddLinkTapDialog} from '../../devices/linktap/AddLinkTapDialog';
import {AddLoraSensorDialog} from '../../devices/lora/AddLoraSensorDialog';
import {LoraSensorsPanel} from '../../devices/lora/LoraSensorsPanel';
import {LORA_TEXTS} from '../../devices/lora/texts';
import {AddShellyDialog} from '../../devices/setup/AddShellyDialog';
import {factoryReset} from '../../devices/shelly/shelly_rpc';
import {AddHubDialog} from '../../hub/AddHubDialog';
import {hubGpsConfigure} from '../../hub/hub_client';
import {routerRequest} from '../../hub/hub_routers';
import {PENDING_DEVICE_KEY} from '../../hub/navigation';
import {AddGpsSourceWizard} from '../../positions/add_source/AddGpsSourceWizard';
import {forgetGpsCredentials} from '../../positions/gps_credentials';
import {revokeDeviceToken} from '../../routers/agent/device_token';
import {forgetRouterCredentials} from '../../routers/records/credentials';
import {AddRouterWizard} from '../../routers/wizards/AddRouterWizard';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {addDeviceRefusal} from '../../vessel/role_limits';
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
import type {SettingsFieldSetter, SettingsRecord} from '../settings_record';
import {AddMenu, type Dialog} from './AddMenu';
import {DevicePanel} from './DevicePanel';
import {usePanelOps} from './device_draft';
import {deviceKindLine, deviceName, groupDevices, type RemovalSteps} from './device_list';
import {RemoveDialog} from './RemoveDialog';
import {Thresholds} from './Thresholds';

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

export interface DevicesTabProps {
  record: SettingsRecord;
  setField: SettingsFieldSetter;
  removalSteps?: RemovalSteps;
  /** What the hub's card shows at its end (the support activity, from an area this one cannot import). */
  hubCardEnd?: (hub: VesselDevice) => ReactNode;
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
  // Every kind of device is added from the one menu, offered only to a role that may add them.
  const vid = getActiveVehicleId();
  const addRefusal = addDeviceRefusal(vid, standing);
  const mayAdd = addRefusal === null;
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
            ...(mayAdd ? ([['add', '+ Add a device']] as const) : []),
            ['config', 'Configuration'],
            ['advanced', 'Advanced Options'],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} onClick={() => chooseSub(id)}>
            {label}
          </button>
        ))}
      </div>
      {addRefusal !== null && <p className="settings-muted">{addRefusal}</p>}
      {sub === 'add' && mayAdd && (
        <AddMenu onOpen={setDialog} loraBlocked={loraBlocked} chosen={dialog?.kind ?? null} />
      )}
      {sub === 'config' && (
        <section className="glass-card">
          {devices.length === 0 ? (
            <p>{mayAdd ? 'No devices configured. Go to "+ Add a device" to get started.' : 'No devices configured.'}</p>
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
                            <>
                              <input
                                className="form-input"
                                aria-label="Device name"
                                maxLength={TEXT_LIMITS.name}
                                placeholder={String(device.role ?? '')}
                                value={renaming.name}
                                onChange={(event) => setRenaming({id: device.id, name: event.target.value})}
                                onBlur={saveName}
                                onKeyDown={(event) => {
                                  if (event.key === 'Enter') saveName();
                                  if (event.key === 'Escape') setRenaming(null);
                                }}
                              />
                              <LimitNote length={renaming.name.length} max={TEXT_LIMITS.name} />
                            </>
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
                          {open === device.id && canChange && (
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
                            canRemove={can(standing, 'remove_device')}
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
