// A position source's part of its device panel: a one-off test read with the stored sign-in, the
// choice of the primary source when the vessel has more than one, and for a Cradlepoint no router
// owns yet, the offer to make it a managed router.

import {useState} from 'react';
import {ConvertToManagedRouter} from '../../positions/ConvertToManagedRouter';
import {isGpsSource, makePrimaryGpsSource, primaryChoiceText} from '../../positions/gps_sources';
import {type Fix, readGpsSourceOnce} from '../../positions/read_once';
import {ResultLine} from '../../ui/ResultLine';
import {canOpenLocationSettings, isPermissionDenied, openLocationSettings} from '../../vessel/device_position';
import {getDevices, type VesselDevice} from '../../vessel/vehicle_manager';
import type {PanelOps} from './device_draft';

export function fixLine(fix: Fix): string {
  const accuracy = fix.acc === undefined ? '' : ` (±${Math.round(fix.acc)} m)`;
  return `Fix: ${fix.lat.toFixed(5)}, ${fix.lon.toFixed(5)}${accuracy}`;
}

/** One test read: the fix line, else the failure's message. */
async function testSource(source: VesselDevice): Promise<string> {
  const read = await readGpsSourceOnce(source);
  return read.ok ? fixLine(read.value) : read.error || 'Test failed.';
}

/** Which source the position, the anchor watch and the event log lead with; offered with two or more. */
function PrimaryChoice({source, canChange}: {source: VesselDevice; canChange: boolean}) {
  const count = getDevices().filter(isGpsSource).length;
  if (count < 2) return null;
  return (
    <div className="settings-block form-steps">
      <p className="settings-muted">{primaryChoiceText(count)}</p>
      {source.gpsPrimary === true ? (
        <p>✓ This is the primary source.</p>
      ) : (
        <button
          type="button"
          className="btn-secondary"
          disabled={!canChange}
          onClick={() => makePrimaryGpsSource(source.id)}
        >
          Make this the primary source
        </button>
      )}
    </div>
  );
}

export function GpsSourcePanel({
  source,
  vesselName,
  ops,
  canChange,
}: {
  source: VesselDevice;
  vesselName: string;
  ops: PanelOps;
  canChange: boolean;
}) {
  const [testing, setTesting] = useState(false);
  const line = ops.message(source.id, 'gps');
  const ok = line?.startsWith('Fix: ') === true;
  // A failure that speaks of a denied permission is the panel's permission failure.
  const denied = line !== null && !ok && isPermissionDenied(line);
  const test = async () => {
    setTesting(true);
    await ops.run(source.id, 'gps', () => testSource(source));
    setTesting(false);
  };
  return (
    <div className="settings-block form-steps">
      <button type="button" className="btn-secondary" disabled={ops.busy} onClick={() => void test()}>
        {testing ? 'Testing…' : 'Test'}
      </button>
      {line !== null && <ResultLine text={line} tone={ok ? 'ok' : 'error'} />}
      {denied && canOpenLocationSettings() && (
        <button type="button" onClick={() => void openLocationSettings().catch(() => {})}>
          🔓 Open Location Settings
        </button>
      )}
      <PrimaryChoice source={source} canChange={canChange} />
      <ConvertToManagedRouter source={source} vesselName={vesselName} />
    </div>
  );
}
