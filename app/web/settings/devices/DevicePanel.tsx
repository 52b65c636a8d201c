// One device's panel in the Devices tab: the blocks its kind shows, open one device at a time.

import type {ReactNode} from 'react';
import {HealthCheckPanel} from '../../devices/health/HealthCheckPanel';
import {ReadingsSourcePanel} from '../../devices/linktap/ReadingsSourcePanel';
import {deviceLocalHost} from '../../devices/shelly/shelly_rpc';
import {HubCard} from '../../hub/HubCard';
import {HubRouterCard} from '../../hub/HubRouterCard';
import {RouterPanel} from '../../routers/panel/RouterPanel';
import {ResultLine} from '../../ui/ResultLine';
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
import {UsageHistoryReset} from './UsageHistoryReset';

export function DevicePanel({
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
    <div className="settings-block form-steps">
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
      {device.type === 'gps_source' && (
        <GpsSourcePanel source={device} vesselName={vesselName} ops={ops} canChange={canChange} />
      )}
      <button type="button" className="btn-danger-glow" onClick={onRemove}>
        🗑️ Remove device
      </button>
    </div>
  );
}
