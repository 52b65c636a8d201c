// The settings panel of a router the app manages itself: its status, the remote actions through its
// agent, cloud reporting, upkeep (ping and firmware) and the configuration backup. One action runs
// at a time; a refused saved password opens the password prompt.

import {type ReactNode, useCallback, useEffect, useState} from 'react';
import {isDesktopShell} from '../../platform/hosts';
import {ResultLine} from '../../ui/ResultLine';
import {hubLiteCommand, PANEL_COMMAND_IDS} from '../agent/commands';
import {hubLiteCommandResultText, sendHubLiteCommand} from '../agent/door';
import {
  BACKUP_FOOTNOTE,
  openRouterBackups,
  readRouterBackup,
  routerBackupLines,
  routerBackupSummary,
} from '../backup/router_backup';
import type {RouterCloudOptions} from '../cloud_calls';
import type {FirmwareCheck} from '../drivers/driver';
import {routerDriver} from '../drivers/registry';
import {connectRouterToCloud, disconnectRouterFromCloud, type ManualSetup} from '../flash/enrol';
import {ENROL_TEXTS} from '../flash/texts';
import {isFactoryPassword} from '../lockdown/passwords';
import {PASSWORD_TEXTS} from '../lockdown/texts';
import {resolveRouterCredentials} from '../records/credentials';
import type {VesselDevice} from '../vessel_access';
import {CellularSection} from './CellularSection';
import {ClientsSection} from './ClientsSection';
import {forgetRouterHostKey, hostKeyRefusal} from './host_key';
import {AdminPasswordForm, FixedAddresses, InternetSourceSection, ModemRestartButton} from './MoreSections';
import {NetworkSection} from './NetworkSection';
import type {PanelTools} from './PanelSection';
import {firmwareProgressText, firmwareView, pingResult} from './readings';
import {SecuritySection} from './SecuritySection';
import {SensorRoutingSection} from './SensorRoutingSection';
import {FlashCardSection, RouterGpsSection} from './SwOsSections';
import {ACTION_TEXTS, CLOUD_TEXTS, HOST_KEY_TEXTS, PANEL_TEXTS, UPKEEP_TEXTS} from './texts';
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

type Line = {text: string; ok: boolean} | null;

const MASK = '••••••••';

/** The configuration with its token hidden, for showing before the member asks to see it. */
export function maskedConfig(setup: ManualSetup): string {
  return setup.configText.split(setup.token).join(MASK);
}

function Section({title, children}: {title: string; children: ReactNode}) {
  return (
    <details className="router-section">
      <summary>{title}</summary>
      {children}
    </details>
  );
}

export function RouterPanel({device, canChange, options = {}, formatTime, wait = timerWait}: RouterPanelProps) {
  const driver = routerDriver(device.netVendor);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<Line>(null);
  const [prompt, setPrompt] = useState(false);
  const [typed, setTyped] = useState('');
  const [statusLine, setStatusLine] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<{text: ReactNode; yes: string; run: () => Promise<void>} | null>(null);
  const [manual, setManual] = useState<ManualSetup | null>(null);
  const [showManual, setShowManual] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const [target, setTarget] = useState('1.1.1.1');
  const [firmware, setFirmware] = useState<FirmwareCheck | null>(null);
  const [factory, setFactory] = useState(false);
  const [, setBackupsRead] = useState(0);

  useEffect(() => {
    let live = true;
    void openRouterBackups(device.id, options).then((imported) => {
      if (imported && live) setBackupsRead((n) => n + 1);
    });
    return () => {
      live = false;
    };
  }, [device.id, options]);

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

  if (!driver) return <p>{PANEL_TEXTS.unsupported}</p>;
  const refusal = line && !line.ok ? hostKeyRefusal(line.text) : null;
  const locked = busy || !canChange;
  const enrolled = device.netAgentEnrolled === true;
  const tools: PanelTools = {
    device,
    busy,
    locked,
    run,
    confirm: (text, yes, next) => setConfirm({text, yes, run: next}),
    show: setLine,
    options,
    wait,
  };
  const backup = readRouterBackup(device.id);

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
    setBusy(true);
    const result = await verifyAndSavePassword(device, typed, options);
    setBusy(false);
    setLine(result);
    if (result.ok) {
      setPrompt(false);
      setTyped('');
    }
  };

  const sendCommand = async (id: string) => {
    const command = hubLiteCommand(id);
    if (!command) return;
    setBusy(true);
    setLine(null);
    const result = await sendHubLiteCommand(device, id, options);
    setBusy(false);
    setLine({text: hubLiteCommandResultText(result, command.label), ok: result.ok});
  };

  const askCommand = (id: string) => {
    const command = hubLiteCommand(id);
    if (!command) return;
    if (command.consequence) {
      setConfirm({
        text: ACTION_TEXTS.remoteConfirm(command.consequence),
        yes: ACTION_TEXTS.yesSend,
        run: () => sendCommand(id),
      });
    } else void sendCommand(id);
  };

  const connect = async () => {
    setBusy(true);
    setLine(null);
    await connectRouterToCloud(
      device,
      (step) => {
        if (step.kind === 'putting') setLine({text: ENROL_TEXTS.putting, ok: true});
        else {
          setLine({text: step.text, ok: step.ok});
          setManual(step.manual);
          setRevealed(false);
        }
      },
      options,
    );
    setBusy(false);
  };

  const revoke = async () => {
    setBusy(true);
    const result = await disconnectRouterFromCloud(device, options);
    setBusy(false);
    setManual(null);
    setLine(result);
  };

  return (
    <div className="router-panel">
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
              run: async () => setLine(await forgetRouterHostKey((device.netHost ?? '').trim())),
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
            type="password"
            aria-label="Admin password"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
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
        <Section title="Router upkeep">
          {factory && <p>{PASSWORD_TEXTS.factoryWarning}</p>}
          {driver.caps.adminPassword && canChange && <AdminPasswordForm tools={tools} />}
          {driver.caps.firmwareUpdate && canChange && (
            <div>
              <h4>{firmwareView(firmware).title}</h4>
              {firmwareView(firmware).lines.map((text) => (
                <p key={text}>{text}</p>
              ))}
              <button
                type="button"
                disabled={locked}
                onClick={() =>
                  run(
                    async ({driver: d, connection}) => {
                      const check = (await d.checkFirmware?.(connection)) ?? null;
                      setFirmware(check);
                      return check;
                    },
                    () => null,
                  )
                }
              >
                Check for an update
              </button>
              {firmware?.available && (
                <button
                  type="button"
                  disabled={locked}
                  onClick={() =>
                    setConfirm({
                      text: `${UPKEEP_TEXTS.installWarning}${firmware.keepsConfig ? '' : ` ${UPKEEP_TEXTS.resetsWarning}`}`,
                      yes: 'Install',
                      run: () =>
                        run(
                          async ({driver: d, connection}) => {
                            await d.upgradeFirmware?.(connection, firmware.keepsConfig);
                            return d.firmwareProgress ? await d.firmwareProgress(connection).catch(() => null) : null;
                          },
                          (progress) => ({
                            text: progress
                              ? `${UPKEEP_TEXTS.updateStarted} ${firmwareProgressText(progress)}`
                              : UPKEEP_TEXTS.updateStarted,
                            ok: true,
                          }),
                        ),
                    })
                  }
                >
                  Install the update
                </button>
              )}
            </div>
          )}
          {driver.caps.ping && (
            <div>
              <p>{UPKEEP_TEXTS.pingHelp}</p>
              <input aria-label="Ping target" value={target} onChange={(event) => setTarget(event.target.value)} />
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  run(
                    async ({driver: d, connection}) => (await d.ping?.(connection, target.trim() || '1.1.1.1')) ?? '',
                    (output) => pingResult(target.trim() || '1.1.1.1', output),
                  )
                }
              >
                Ping
              </button>
            </div>
          )}
        </Section>
      )}

      {driver.caps.reboot && driver.reboot && (
        <button
          type="button"
          disabled={locked}
          onClick={() =>
            setConfirm({
              text: ACTION_TEXTS.rebootWarning,
              yes: 'Yes, reboot',
              run: () =>
                run(
                  async ({driver: d, connection}) => d.reboot?.(connection),
                  () => ({text: ACTION_TEXTS.rebooting, ok: true}),
                ),
            })
          }
        >
          Reboot
        </button>
      )}
      {driver.rebootModem && <ModemRestartButton tools={tools} />}

      {enrolled && (
        <Section title="Remote actions">
          <p>{ACTION_TEXTS.remoteSummary}</p>
          <p>{ACTION_TEXTS.remoteHelp}</p>
          {PANEL_COMMAND_IDS.map((id) => (
            <button key={id} type="button" disabled={locked} onClick={() => askCommand(id)}>
              {hubLiteCommand(id)?.label}
            </button>
          ))}
        </Section>
      )}

      {(device.netVendor === 'saltwhistler' || enrolled) && (
        <Section title={CLOUD_TEXTS.title}>
          {enrolled && <p>{CLOUD_TEXTS.connected}</p>}
          <p>{CLOUD_TEXTS.blurb}</p>
          <p>{isDesktopShell() ? CLOUD_TEXTS.desktop : CLOUD_TEXTS.notDesktop}</p>
          {device.netVendor === 'saltwhistler' && (
            <button type="button" disabled={locked} onClick={connect}>
              {enrolled ? CLOUD_TEXTS.reissue : CLOUD_TEXTS.connect}
            </button>
          )}
          {enrolled && (
            <button
              type="button"
              disabled={locked}
              onClick={() => setConfirm({text: CLOUD_TEXTS.revokeConfirm, yes: CLOUD_TEXTS.yesRevoke, run: revoke})}
            >
              {CLOUD_TEXTS.revoke}
            </button>
          )}
          {manual && (
            <div className="router-manual">
              {!showManual ? (
                <button type="button" onClick={() => setShowManual(true)}>
                  {CLOUD_TEXTS.manual}
                </button>
              ) : (
                <>
                  <p>{ENROL_TEXTS.manualOnce}</p>
                  <section aria-label="Agent configuration">
                    <pre>{revealed ? manual.configText : maskedConfig(manual)}</pre>
                  </section>
                  <button type="button" onClick={() => setRevealed((shown) => !shown)}>
                    {revealed ? 'Hide the key' : 'Show the key'}
                  </button>
                  {manual.steps && (
                    <>
                      <p>{CLOUD_TEXTS.saveAs}</p>
                      <pre>{manual.steps.join('\n')}</pre>
                    </>
                  )}
                </>
              )}
            </div>
          )}
        </Section>
      )}

      <Section title={`Configuration backup — ${routerBackupSummary(backup)}`}>
        {backup &&
          (() => {
            const view = routerBackupLines(backup, formatTime ?? ((ms) => new Date(ms).toLocaleString()));
            return (
              <>
                <p>{view.captured}</p>
                <ul>
                  {view.lines.map((text) => (
                    <li key={text}>{text}</li>
                  ))}
                </ul>
              </>
            );
          })()}
        <p>{BACKUP_FOOTNOTE}</p>
      </Section>
    </div>
  );
}
