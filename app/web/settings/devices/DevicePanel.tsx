// One device's panel in the Devices tab: the blocks its kind shows, open one device at a time. A
// member whose role may not change settings sees them, greyed and out of reach, with the one
// sentence saying why; one who may not remove devices is not offered the removal.

import type {ReactNode} from 'react';
import {HealthCheckPanel} from '../../devices/health/HealthCheckPanel';
import {ReadingsSourcePanel} from '../../devices/linktap/ReadingsSourcePanel';
import {deviceLocalHost} from '../../devices/shelly/shelly_rpc';
import {HubCard} from '../../hub/HubCard';
import {HubRouterCard} from '../../hub/HubRouterCard';
import {RouterPanel} from '../../routers/panel/RouterPanel';
import {ResultLine} from '../../ui/ResultLine';
import {roleCannot} from '../../vessel/role_limits';
import {useStanding} from '../../vessel/use_standing';
import {updateDevice, type VesselDevice} from '../../vessel/vehicle_manager';
import {type PanelOps, useSavedFlash} from './device_draft';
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
import {PANEL_TEXTS} from './texts';
import {UsageHistoryReset} from './UsageHistoryReset';

/** A group of the panel's settings, out of reach (every control in it disabled) when locked. */
function Settings({locked, children}: {locked: boolean; children: ReactNode}) {
  return (
    <fieldset className="device-settings form-steps" disabled={locked}>
      {children}
    </fieldset>
  );
}

export function DevicePanel({
  device,
  canChange,
  canRemove,
  valveCount,
  vesselName,
  ops,
  hubCardEnd,
  onRemove,
}: {
  device: VesselDevice;
  canChange: boolean;
  canRemove: boolean;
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
  const standing = useStanding();
  const locked = !canChange;
  return (
    <div className="settings-block form-steps">
      {locked ? (
        <p className="settings-muted">
          {roleCannot(standing, canRemove ? PANEL_TEXTS.changeThese : PANEL_TEXTS.changeOrRemove)}
        </p>
      ) : null}
      <Settings locked={locked}>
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
      </Settings>
      {enabledFlash.shown && <ResultLine inline text="✓ Saved" tone="ok" announce="none" />}
      <p className="settings-muted">When off, this device isn't polled and is skipped on startup auto-connect.</p>
      {shelly && <HealthCheckPanel device={device} host={deviceLocalHost(device)} canChange={canChange} />}
      {shelly && (
        <Settings locked={locked}>
          <ReportingBox device={device} ops={ops} />
        </Settings>
      )}
      {valve && (
        <>
          <HealthCheckPanel device={device} canChange={canChange} />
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
        <Settings locked={locked}>
          <BluetoothRow device={device} ops={ops} />
          <FirmwareBlock device={device} ops={ops} />
        </Settings>
      )}
      {valve && <RunProfileEditor device={device} canChange={canChange} />}
      {shelly && (
        <Settings locked={locked}>
          <IdentityBlock device={device} ops={ops} />
          {device.role === 'Environmental Sensor' && <TemperatureBlock device={device} ops={ops} />}
          {device.role === 'Low Power Sensor' && <CalibrationBlock device={device} ops={ops} />}
        </Settings>
      )}
      {device.type === 'gps_source' && (
        <GpsSourcePanel source={device} vesselName={vesselName} ops={ops} canChange={canChange} />
      )}
      {canRemove ? (
        <button type="button" className="btn-danger-glow" onClick={onRemove}>
          🗑️ Remove device
        </button>
      ) : null}
    </div>
  );
}
