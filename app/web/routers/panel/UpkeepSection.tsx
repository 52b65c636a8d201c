// The router panel's upkeep: the factory-password warning and the admin password change, the
// firmware check and its install, and a ping that runs from the router.

import {useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import type {Capabilities, FirmwareCheck} from '../drivers/driver';
import {adminPasswordProblem} from '../lockdown/passwords';
import {PASSWORD_TEXTS} from '../lockdown/texts';
import {resolveRouterCredentials, saveRouterCredentials} from '../records/credentials';
import {type PanelTools, Section} from './PanelSection';
import {firmwareProgressText, firmwareView, pingResult} from './readings';
import {UPKEEP_TEXTS} from './texts';

export interface UpkeepProps {
  tools: PanelTools;
  caps: Capabilities;
  canChange: boolean;
  /** The saved admin password is the router's factory one. */
  factory: boolean;
}

export function UpkeepSection({tools, caps, canChange, factory}: UpkeepProps) {
  return (
    <Section title="Router upkeep">
      {factory && <p>{PASSWORD_TEXTS.factoryWarning}</p>}
      {caps.adminPassword && canChange && <AdminPasswordForm tools={tools} />}
      {caps.firmwareUpdate && canChange && <FirmwareUpdate tools={tools} />}
      {caps.ping && <RouterPing tools={tools} />}
    </Section>
  );
}

function AdminPasswordForm({tools}: {tools: PanelTools}) {
  const [next, setNext] = useState('');
  const [again, setAgain] = useState('');
  const change = async () => {
    const saved = await resolveRouterCredentials(tools.device.id, tools.options);
    const problem = adminPasswordProblem(next, saved?.password);
    if (problem) return tools.show({text: problem, ok: false});
    if (next !== again) return tools.show({text: UPKEEP_TEXTS.mismatch, ok: false});
    await tools.run(
      async ({driver, connection, credentials}) => {
        await driver.setAdminPassword?.(connection, credentials.password, next);
        await saveRouterCredentials(tools.device.id, {username: 'root', password: next}, tools.options);
        return (await resolveRouterCredentials(tools.device.id, tools.options))?.password === next;
      },
      (kept) => (kept ? {text: UPKEEP_TEXTS.changed, ok: true} : {text: UPKEEP_TEXTS.changedNotSaved, ok: false}),
    );
    setNext('');
    setAgain('');
  };
  return (
    <div>
      <p>{UPKEEP_TEXTS.writeDown}</p>
      <input
        maxLength={TEXT_LIMITS.password}
        type="password"
        aria-label="New admin password"
        value={next}
        onChange={(e) => setNext(e.target.value)}
      />
      <LimitNote length={next.length} max={TEXT_LIMITS.password} />
      <input
        maxLength={TEXT_LIMITS.password}
        type="password"
        aria-label="New admin password again"
        value={again}
        onChange={(e) => setAgain(e.target.value)}
      />
      <LimitNote length={again.length} max={TEXT_LIMITS.password} />
      <button type="button" disabled={tools.locked} onClick={() => void change()}>
        Change the admin password
      </button>
    </div>
  );
}

function FirmwareUpdate({tools}: {tools: PanelTools}) {
  const [firmware, setFirmware] = useState<FirmwareCheck | null>(null);
  const view = firmwareView(firmware);
  return (
    <div>
      <h4>{view.title}</h4>
      {view.lines.map((text) => (
        <p key={text}>{text}</p>
      ))}
      <button
        type="button"
        disabled={tools.locked}
        onClick={() =>
          tools.run(
            async ({driver, connection}) => {
              const check = (await driver.checkFirmware?.(connection)) ?? null;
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
          disabled={tools.locked}
          onClick={() =>
            tools.confirm(
              `${UPKEEP_TEXTS.installWarning}${firmware.keepsConfig ? '' : ` ${UPKEEP_TEXTS.resetsWarning}`}`,
              'Install',
              () =>
                tools.run(
                  async ({driver, connection}) => {
                    await driver.upgradeFirmware?.(connection, firmware.keepsConfig);
                    return driver.firmwareProgress ? await driver.firmwareProgress(connection).catch(() => null) : null;
                  },
                  (progress) => ({
                    text: progress
                      ? `${UPKEEP_TEXTS.updateStarted} ${firmwareProgressText(progress)}`
                      : UPKEEP_TEXTS.updateStarted,
                    ok: true,
                  }),
                ),
            )
          }
        >
          Install the update
        </button>
      )}
    </div>
  );
}

function RouterPing({tools}: {tools: PanelTools}) {
  const [target, setTarget] = useState('1.1.1.1');
  return (
    <div>
      <p>{UPKEEP_TEXTS.pingHelp}</p>
      <input
        maxLength={TEXT_LIMITS.host}
        aria-label="Ping target"
        value={target}
        onChange={(event) => setTarget(event.target.value)}
      />
      <LimitNote length={target.length} max={TEXT_LIMITS.host} />
      <button
        type="button"
        disabled={tools.busy}
        onClick={() =>
          tools.run(
            async ({driver, connection}) => (await driver.ping?.(connection, target.trim() || '1.1.1.1')) ?? '',
            (output) => pingResult(target.trim() || '1.1.1.1', output),
          )
        }
      >
        Ping
      </button>
    </div>
  );
}
