// The settings panel of a router the app manages itself: its status, the password prompt, and its
// sections in their order, each in a file of its own. One action runs at a time; a refused saved
// password opens the password prompt; a change asks first in the panel's one confirmation.

import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import './router_panel.css';

import {type ReactNode, useCallback, useEffect, useState} from 'react';
import {isDesktopShell} from '../../platform/hosts';
import {ResultLine} from '../../ui/ResultLine';
import type {RouterCloudOptions} from '../cloud_calls';
import {routerDriver} from '../drivers/registry';
import {isFactoryPassword} from '../lockdown/passwords';
import {resolveRouterCredentials} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {BackupSection, useOpenedBackups} from './BackupSection';
import {CellularSection} from './CellularSection';
import {ClientsSection} from './ClientsSection';
import {CloudSection} from './CloudSection';
import {FixedAddresses} from './FixedAddresses';
import {hostKeyRefusal, trustPresentedHostKey} from './host_key';
import {InternetSourceSection} from './InternetSourceSection';
import {NetworkSection} from './NetworkSection';
import type {Line, PanelTools} from './PanelSection';
import {RemoteActionsSection} from './RemoteActionsSection';
import {ModemRestartButton, RebootButton} from './RestartButtons';
import {SecuritySection} from './SecuritySection';
import {SensorRoutingSection} from './SensorRoutingSection';
import {FlashCardSection, RouterGpsSection} from './SwOsSections';
import {ACTION_TEXTS, HOST_KEY_TEXTS, PANEL_TEXTS} from './texts';
import {UpkeepSection} from './UpkeepSection';
import {WifiSection} from './WifiSection';
import {type RouterActionContext, verifyAndSavePassword, withRouter} from './with_router';

export interface RouterPanelProps {
  device: VesselDevice;
  /** The member may change hub and router settings. */
  canChange: boolean;
  options?: RouterCloudOptions;
  /** Shows times of the backup view; the vessel's clock by default. */
  formatTime?: (ms: number) => string;
  /** Waits before a read-back; a timer by default. */
  wait?: (ms: number) => Promise<void>;
}

const timerWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// One object for "no options": a fresh default on every render would run the panel's effects again
// on each, and drop the redraw an import of backups asked for.
const NO_OPTIONS: RouterCloudOptions = {};

export function RouterPanel({device, canChange, options = NO_OPTIONS, formatTime, wait = timerWait}: RouterPanelProps) {
  const driver = routerDriver(device.netVendor);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<Line>(null);
  const [prompt, setPrompt] = useState(false);
  const [typed, setTyped] = useState('');
  const [statusLine, setStatusLine] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<{text: ReactNode; yes: string; run: () => Promise<void>} | null>(null);
  const [factory, setFactory] = useState(false);

  useOpenedBackups(device.id, options);

  useEffect(() => {
    let live = true;
    void resolveRouterCredentials(device.id, options).then(
      (saved) => live && setFactory(isFactoryPassword(saved?.password)),
    );
    return () => {
      live = false;
    };
  }, [device.id, options]);

  const run = useCallback(
    async <T,>(action: (context: RouterActionContext) => Promise<T>, done: (value: T) => Line, fallback?: string) => {
      setBusy(true);
      setLine(null);
      try {
        const result = await withRouter(device, action, fallback, options);
        if (result.ok) {
          setLine(done(result.value));
        } else {
          setLine({text: result.text, ok: false});
          if (result.askPassword) setPrompt(true);
        }
      } finally {
        setBusy(false);
      }
    },
    [device, options],
  );

  const busyWhile = useCallback(async <T,>(work: () => Promise<T>) => {
    setBusy(true);
    try {
      return await work();
    } finally {
      setBusy(false);
    }
  }, []);

  if (!driver) return <p>{PANEL_TEXTS.unsupported}</p>;
  const refusal = line && !line.ok ? hostKeyRefusal(line.text) : null;
  const locked = busy || !canChange;
  const enrolled = device.netAgentEnrolled === true;
  const tools: PanelTools = {
    device,
    busy,
    locked,
    run,
    busyWhile,
    confirm: (text, yes, next) => setConfirm({text, yes, run: next}),
    show: setLine,
    options,
    wait,
  };

  const refresh = () =>
    run(
      async ({driver: d, connection}) => {
        const modem = d.readModem ? await d.readModem(connection) : null;
        const wan = d.readWan ? await d.readWan(connection).catch(() => null) : null;
        const parts: string[] = [];
        if (modem)
          parts.push(
            `SIM ${modem.sim}`,
            modem.carrier ?? 'No carrier',
            modem.rsrp !== undefined ? `RSRP ${modem.rsrp} dBm` : '',
          );
        const wanText = wan ? ` · Internet: ${wan.wan}${wan.up ? '' : ' (down)'}` : '';
        const gps =
          device.netProvidesGps && d.readGpsHealth ? await d.readGpsHealth(connection).catch(() => null) : null;
        if (gps) parts.push(`GPS ${gps.state}${gps.sats ? ` (${gps.sats} satellites)` : ''}`);
        setStatusLine(`${parts.filter((p) => p !== '').join(' · ')}${wanText}`);
        const saved = await resolveRouterCredentials(device.id, options);
        setFactory(isFactoryPassword(saved?.password));
      },
      () => ({text: PANEL_TEXTS.statusUpdated, ok: true}),
    );

  const verify = async () => {
    const result = await busyWhile(() => verifyAndSavePassword(device, typed, options));
    setLine(result);
    if (result.ok) {
      setPrompt(false);
      setTyped('');
    }
  };

  return (
    <div className="router-panel form-steps">
      {!canChange && <p>{PANEL_TEXTS.noPermission}</p>}
      {line && <ResultLine text={line.text} tone={line.ok ? 'ok' : 'error'} />}
      {refusal && canChange && (
        <button
          type="button"
          disabled={busy}
          onClick={() =>
            setConfirm({
              text: HOST_KEY_TEXTS.confirm(refusal),
              yes: HOST_KEY_TEXTS.yes,
              run: async () => setLine(await trustPresentedHostKey(refusal)),
            })
          }
        >
          {HOST_KEY_TEXTS.forget}
        </button>
      )}
      {prompt && (
        <div className="router-password-prompt">
          <p>{PANEL_TEXTS.promptLead}</p>
          <input
            maxLength={TEXT_LIMITS.password}
            type="password"
            aria-label="Admin password"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
          <LimitNote length={typed.length} max={TEXT_LIMITS.password} />
          <button type="button" disabled={busy || typed === ''} onClick={verify}>
            {PANEL_TEXTS.verifyAndSave}
          </button>
        </div>
      )}
      {confirm && (
        <div className="router-confirm" role="alertdialog">
          {typeof confirm.text === 'string' ? <p>{confirm.text}</p> : confirm.text}
          <button
            type="button"
            onClick={() => {
              const next = confirm.run;
              setConfirm(null);
              void next();
            }}
          >
            {confirm.yes}
          </button>
          <button type="button" onClick={() => setConfirm(null)}>
            {ACTION_TEXTS.cancel}
          </button>
        </div>
      )}

      <h3>📶 {device.netModel || 'Router'}</h3>
      {device.netFirmware && <p>firmware {device.netFirmware}</p>}
      {statusLine && <p>{statusLine}</p>}
      <button type="button" disabled={busy} onClick={refresh}>
        {PANEL_TEXTS.refresh}
      </button>
      <button type="button" disabled={locked} onClick={() => setPrompt(true)}>
        {PANEL_TEXTS.updatePassword}
      </button>

      {(driver.caps.apnRead || driver.caps.modemStatus || driver.caps.dataUsage) && driver.readApn && (
        <CellularSection tools={tools} />
      )}
      {driver.caps.uplinkWifi && <InternetSourceSection tools={tools} />}
      {driver.caps.lanConfigRead && (
        <NetworkSection tools={tools}>
          {(driver.caps.dhcpReservations || driver.caps.portForwarding) && (
            <FixedAddresses tools={tools} forwards={driver.caps.portForwarding} />
          )}
        </NetworkSection>
      )}
      {driver.caps.clientList && <ClientsSection tools={tools} />}
      {driver.caps.wifiRead && <WifiSection tools={tools} />}
      {driver.caps.lockdown && <SecuritySection tools={tools} />}
      {driver.caps.swOsFlash && <FlashCardSection tools={tools} canChange={canChange} />}
      {device.netVendor === 'saltwhistler' && <RouterGpsSection tools={tools} />}
      {enrolled && isDesktopShell() && <SensorRoutingSection tools={tools} />}
      {(driver.caps.ping || driver.caps.firmwareUpdate) && (
        <UpkeepSection tools={tools} caps={driver.caps} canChange={canChange} factory={factory} />
      )}
      {driver.caps.reboot && driver.reboot && <RebootButton tools={tools} />}
      {driver.rebootModem && <ModemRestartButton tools={tools} />}
      {enrolled && <RemoteActionsSection tools={tools} />}
      {(device.netVendor === 'saltwhistler' || enrolled) && <CloudSection tools={tools} />}
      <BackupSection deviceId={device.id} formatTime={formatTime} />
    </div>
  );
}
