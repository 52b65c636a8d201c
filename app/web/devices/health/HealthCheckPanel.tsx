// The "Health Check" panel of a device's settings: a scan that lists what is wrong with the
// device and, where the app can repair it, a one-tap fix that applies the repair and scans again;
// for a valve also its gateway's address, whose change scans again.

import {useState} from 'react';
import {messageOf} from '../../base/errors';
import {cloudSession} from '../../cloud/session';
import {isNativeBuild} from '../../platform/build_flags';
import {ResultLine} from '../../ui/ResultLine';
import type {VesselDevice} from '../../vessel/vehicle_manager';
import {GatewayAddressField} from '../linktap/GatewayAddressField';
import {
  applyFix,
  appScanContext,
  type Finding,
  type FixAction,
  type ScanContext,
  SEVERITY_ICONS,
  scanDevice,
} from './health_check';

export interface HealthCheckPanelProps {
  device: VesselDevice;
  host?: string;
  /** False when the member's role may not change settings: no fixes, the gateway address read only. */
  canChange?: boolean;
  /** The scan context; the app's own by default. */
  context?: () => ScanContext;
  /** Waits before the rescan after a fix. */
  wait?: (ms: number) => Promise<void>;
}

const realWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const defaultContext = () => appScanContext(cloudSession().uid() !== null);

export function summaryLine(findings: readonly Finding[] | null): string {
  if (findings === null) return 'Checks connectivity, password, sensors, and cloud-alert wiring.';
  const issues = findings.filter((f) => f.severity !== 'ok').length;
  return issues === 0 ? 'No issues found.' : `${issues} issue${issues >= 2 ? 's' : ''} found.`;
}

export function HealthCheckPanel({
  device,
  host = '',
  canChange = true,
  context = defaultContext,
  wait = realWait,
}: HealthCheckPanelProps) {
  const [findings, setFindings] = useState<Finding[] | null>(null);
  const [scanning, setScanning] = useState(false);
  const [fixing, setFixing] = useState<FixAction | null>(null);
  const [line, setLine] = useState<{text: string; failed: boolean} | null>(null);
  const busy = scanning || fixing !== null;

  const scan = async () => {
    setScanning(true);
    try {
      setFindings(await scanDevice(device, host, {...context()}));
    } finally {
      setScanning(false);
    }
  };

  const fix = async (action: FixAction) => {
    setFixing(action);
    try {
      const {rebooted} = await applyFix(action, device, host, (text) => setLine({text, failed: false}));
      setLine({
        text: rebooted ? 'Applied — waiting for the device to reboot, then rescanning…' : 'Applied — rescanning…',
        failed: false,
      });
      await wait(rebooted ? 15000 : 1500);
      setFixing(null);
      await scan();
      setLine(null);
    } catch (reason) {
      setLine({text: `Fix failed: ${messageOf(reason)}`, failed: true});
    } finally {
      setFixing(null);
    }
  };

  const canFix = canChange && device.type !== 'linktap_valve' && host !== '';
  return (
    <section className="health-check form-steps" aria-label="Health Check">
      <h3>Health Check</h3>
      <p>{summaryLine(findings)}</p>
      <button type="button" className="btn-secondary" disabled={busy} onClick={() => void scan()}>
        {scanning ? 'Scanning…' : '🩺 Scan for issues'}
      </button>
      {findings ? (
        <ul className="health-findings">
          {findings.map((finding) => (
            <li key={`${finding.severity}:${finding.title}`} className={`health-${finding.severity}`}>
              <span aria-hidden="true">{SEVERITY_ICONS[finding.severity]}</span> <strong>{finding.title}</strong>
              {` — ${finding.detail}`}
              {finding.fix && finding.severity !== 'ok' && canFix ? (
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => void fix((finding.fix as {action: FixAction}).action)}
                >
                  {fixing === finding.fix.action ? 'Fixing…' : `🔧 ${finding.fix.label}`}
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {line ? <ResultLine text={line.text} tone={line.failed ? 'error' : 'plain'} /> : null}
      {device.type === 'linktap_valve' && isNativeBuild ? (
        <fieldset className="device-settings" disabled={!canChange}>
          <GatewayAddressField onChanged={() => void scan()} />
        </fieldset>
      ) : null}
    </section>
  );
}
