// The router panel's Saltwhistler OS sections: the flash card that installs it on a GL.iNet (or
// only runs every check), and the USB GPS receiver of a router that runs it, which asks for the
// router's password beside its buttons when none is saved.

import {useEffect, useRef, useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {ResultLine} from '../../ui/ResultLine';

import {captureRouterBackup} from '../backup/router_backup';
import {checkFlashCard, type FlashCardState, installFromFlashCard} from '../flash/flash_card';
import {FLASH_TEXTS, USB_GPS_TEXTS} from '../flash/texts';
import {listRouterSerialPorts, serialPortsText, setHubLiteGpsDevice, setupUsbGps} from '../flash/usb_gps';
import {resolveRouterCredentials} from '../records/credentials';
import {routerVessel} from '../vessel_access';
import type {PanelTools} from './PanelSection';
import {PANEL_TEXTS} from './texts';
import {verifyAndSavePassword} from './with_router';

export function FlashCardSection({tools, canChange}: {tools: PanelTools; canChange: boolean}) {
  const [state, setState] = useState<FlashCardState>({kind: 'idle'});
  const [warning, setWarning] = useState(false);
  const [uplink, setUplink] = useState<'lan' | 'wan'>('wan');
  const closed = useRef(new AbortController());
  useEffect(() => {
    const controller = closed.current;
    return () => controller.abort();
  }, []);
  const context = {...tools.options, canChangeHubSettings: canChange};

  const install = (dryRun: boolean) => {
    if (state.kind !== 'ready') return;
    setWarning(false);
    void installFromFlashCard(
      tools.device,
      {probe: state.probe, manifest: state.manifest},
      {dryRun, uplink},
      context,
      setState,
      closed.current.signal,
    );
  };

  return (
    <details className="router-section">
      <summary>Saltwhistler OS</summary>
      {state.kind === 'idle' && (
        <button
          type="button"
          disabled={tools.busy}
          onClick={() => void checkFlashCard(tools.device, context, setState)}
        >
          Check for Saltwhistler OS
        </button>
      )}
      {state.kind === 'checking' && (
        <button type="button" disabled>
          {FLASH_TEXTS.checking}
        </button>
      )}
      {state.kind === 'ready' && (
        <>
          <p>{FLASH_TEXTS.available(state.manifest.version)}</p>
          {state.probe.wifiUplink && (
            <label>
              {`Its internet comes over Wi-Fi from ${state.probe.wifiUplink.ssid}:`}
              <select value={uplink} onChange={(event) => setUplink(event.target.value === 'lan' ? 'lan' : 'wan')}>
                <option value="wan">an internet source</option>
                <option value="lan">the boat's own network</option>
              </select>
            </label>
          )}
          <button type="button" onClick={() => setWarning(true)}>
            {FLASH_TEXTS.install(state.manifest.version)}
          </button>
          {warning && (
            <div role="alertdialog">
              <p>{FLASH_TEXTS.warning}</p>
              <button type="button" onClick={() => install(false)}>
                Yes, install it
              </button>
              <button type="button" onClick={() => install(true)}>
                Run the checks only
              </button>
              <button type="button" onClick={() => setWarning(false)}>
                Cancel
              </button>
            </div>
          )}
        </>
      )}
      {state.kind === 'working' && <p>{state.text}</p>}
      {state.kind === 'done' && <ResultLine text={state.text} tone={state.ok ? 'ok' : 'error'} announce="none" />}
    </details>
  );
}

export function RouterGpsSection({tools}: {tools: PanelTools}) {
  const {device} = tools;
  const [ports, setPorts] = useState<string[]>([]);
  const [chosen, setChosen] = useState<string>(typeof device.netGpsDevice === 'string' ? device.netGpsDevice : '');
  const [provides, setProvides] = useState(device.netProvidesGps === true);
  // What waits for the router's password, asked for here, beside the buttons that need it.
  const [waiting, setWaiting] = useState<((pass: string) => Promise<void>) | null>(null);
  const [typed, setTyped] = useState('');
  const host = () => (device.netHost ?? '').trim();

  const password = async () => (await resolveRouterCredentials(device.id, tools.options))?.password ?? '';

  /** Runs `then` with the saved password, or asks for it and runs `then` once it is saved. */
  const withPassword = async (then: (pass: string) => Promise<void>) => {
    const pass = await password();
    if (!pass) {
      tools.show({text: USB_GPS_TEXTS.passwordNeeded, ok: false});
      setWaiting(() => then);
      return;
    }
    setWaiting(null);
    await tools.busyWhile(() => then(pass));
  };

  const verify = async () => {
    const result = await tools.busyWhile(() => verifyAndSavePassword(device, typed, tools.options));
    tools.show(result);
    if (!result.ok || !waiting) return;
    setTyped('');
    await withPassword(waiting);
  };

  const list = async (pass: string) => {
    const listed = await listRouterSerialPorts(host(), pass);
    if (!listed.ok) return tools.show({text: listed.error, ok: false});
    setPorts(listed.ports);
    tools.show({text: serialPortsText(listed.ports), ok: true});
  };

  const installDrivers = (force: boolean) =>
    withPassword(async (pass) => {
      tools.show({text: force ? USB_GPS_TEXTS.reinstalling : USB_GPS_TEXTS.installing, ok: true});
      const result = await setupUsbGps(host(), pass, {force});
      if (result.driversReady) routerVessel().updateDevice(device.id, {netUsbGpsInstalledAt: Date.now()});
      tools.show({text: result.text, ok: result.ok});
      // Then the ports the router shows now, whatever the run said; a listing that fails after a
      // run that failed leaves the run's own reason in view.
      const listed = await listRouterSerialPorts(host(), pass);
      if (listed.ok) {
        setPorts(listed.ports);
        tools.show({text: serialPortsText(listed.ports), ok: true});
      } else if (result.ok) {
        tools.show({text: listed.error, ok: false});
      }
    });

  const keep = () => {
    routerVessel().updateDevice(device.id, {
      netProvidesGps: provides,
      netGpsKind: chosen ? 'nmea' : undefined,
      netGpsDevice: chosen || undefined,
      netGpsStreamPort: undefined,
    });
    void captureRouterBackup({deviceId: device.id, gps: {provides}}, Date.now(), tools.options);
  };

  const save = async () => {
    const previous = typeof device.netGpsDevice === 'string' ? device.netGpsDevice : '';
    if (chosen === previous) return keep();
    await withPassword(async (pass) => {
      const applied = await setHubLiteGpsDevice(host(), pass, chosen || null);
      if (!applied.ok) return tools.show({text: applied.error || USB_GPS_TEXTS.choiceFailed, ok: false});
      tools.show({text: applied.message || USB_GPS_TEXTS.receiverApplied, ok: true});
      keep();
    });
  };

  return (
    <details className="router-section">
      <summary>Position (GPS)</summary>
      <button type="button" disabled={tools.locked} onClick={() => void installDrivers(false)}>
        Install drivers
      </button>
      <button type="button" disabled={tools.locked} onClick={() => void installDrivers(true)}>
        Reinstall drivers
      </button>
      <button type="button" disabled={tools.busy} onClick={() => void withPassword(list)}>
        List serial devices
      </button>
      {waiting && (
        <div className="router-password-prompt">
          <label>
            {USB_GPS_TEXTS.passwordLead}
            <input
              maxLength={TEXT_LIMITS.password}
              type="password"
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
            />
          </label>
          <LimitNote length={typed.length} max={TEXT_LIMITS.password} />
          <button type="button" disabled={tools.busy || typed === ''} onClick={() => void verify()}>
            {PANEL_TEXTS.verifyAndSave}
          </button>
        </div>
      )}
      <label>
        Receiver
        <select value={chosen} onChange={(event) => setChosen(event.target.value)}>
          <option value="">Automatic</option>
          {ports.map((port) => (
            <option key={port} value={port}>
              {port}
            </option>
          ))}
        </select>
      </label>
      <label>
        <input type="checkbox" checked={provides} onChange={(event) => setProvides(event.target.checked)} />
        Use this router as the vessel's position source
      </label>
      <button type="button" disabled={tools.locked} onClick={() => void save()}>
        Save
      </button>
    </details>
  );
}
