// A position source's part of its device panel: a one-off test read with the stored sign-in, and
// for a Cradlepoint no router owns yet, the offer to make it a managed router.

import {useState} from 'react';

import {ConvertToManagedRouter} from '../../positions/ConvertToManagedRouter';
import {type Fix, readGpsSourceOnce} from '../../positions/read_once';
import {canOpenLocationSettings, isPermissionDenied, openLocationSettings} from '../../vessel/device_position';
import type {VesselDevice} from '../../vessel/vehicle_manager';

export function fixLine(fix: Fix): string {
  const accuracy = fix.acc === undefined ? '' : ` (±${Math.round(fix.acc)} m)`;
  return `Fix: ${fix.lat.toFixed(5)}, ${fix.lon.toFixed(5)}${accuracy}`;
}

type Tested = {text: string; ok: boolean; denied: boolean};

export function GpsSourcePanel({source, vesselName}: {source: VesselDevice; vesselName: string}) {
  const [busy, setBusy] = useState(false);
  const [tested, setTested] = useState<Tested | null>(null);
  const test = async () => {
    setBusy(true);
    setTested(null);
    try {
      const read = await readGpsSourceOnce(source);
      if (read.ok) setTested({text: fixLine(read.value), ok: true, denied: false});
      else {
        const text = read.error || 'Test failed.';
        setTested({text, ok: false, denied: isPermissionDenied(text)});
      }
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="settings-block">
      <button type="button" className="btn-secondary" disabled={busy} onClick={() => void test()}>
        {busy ? 'Testing…' : 'Test'}
      </button>
      {tested && (
        <p className={tested.ok ? 'result-line result-ok' : 'result-line result-error'} role="status">
          {tested.text}
        </p>
      )}
      {tested?.denied && canOpenLocationSettings() && (
        <button type="button" onClick={() => void openLocationSettings().catch(() => {})}>
          🔓 Open Location Settings
        </button>
      )}
      <ConvertToManagedRouter source={source} vesselName={vesselName} />
    </div>
  );
}
