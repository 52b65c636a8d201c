// The hub's card among the vessel's devices: whether it answers, its name and heartbeat, its local
// web app, this member's key, and its software update.

import {type ReactNode, useCallback, useEffect, useRef, useState} from 'react';
import {asFiniteNumber, asList, asText} from '../base/json';
import {localStore} from '../base/storage';
import {useVisibleInterval} from '../base/visible_interval';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {ResultLine} from '../ui/ResultLine';
import {can} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {updateDevice, type VesselDevice} from '../vessel/vehicle_manager';
import {
  HEARTBEAT_CHOICES,
  type HubCallOptions,
  HubHttpError,
  type HubStatus,
  hubConfigure,
  hubSelfUpdate,
  probeHub,
} from './hub_client';
import {rotateMyHubKey} from './member_key';
import {openHubServicePage} from './navigation';
import {CARD_TEXTS as T} from './texts';
import {useHubAction} from './use_hub_action';

export const CARD_POLL_MS = 15000;
export const RESULT_SHOWN_MS = 2500;
export const REPROBE_AFTER_UPDATE_MS = 8000;

const offlineMinutes = () => {
  const stored = Number(localStore.text('sh_offline_hub_mins'));
  return Number.isFinite(stored) && stored > 0 ? stored : 10;
};

// A self-update refused as not found (its status, or 404 named as a word in the text): the hub
// predates remote updates.
const saysNotFound = (text: string) => /\b404\b/.test(text);

export interface HubCardProps {
  device: VesselDevice;
  /** The cloud's last-heard headline, shown while the hub does not answer. */
  lastHeard?: ReactNode;
  /** The vessel and cloud the calls go to; the active ones by default. */
  cloud?: HubCallOptions;
  /** What stands at the card's end (the support activity on this hub). */
  end?: ReactNode;
}

export function HubCard({device, lastHeard, cloud = {}, end}: HubCardProps) {
  const options = useRef(cloud);
  const [status, setStatus] = useState<HubStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [name, setName] = useState(String(device.name ?? ''));
  const [asking, setAsking] = useState<'rotate' | 'update' | null>(null);
  const standing = useStanding();
  const mayChange = can(standing, 'change_hub_settings');

  const probe = useCallback(async () => {
    const answer = await probeHub(options.current);
    if (answer.reachable) {
      setStatus(answer.status);
      setError(null);
    } else {
      setStatus(null);
      setError(answer.error || T.notAnswering);
    }
  }, []);
  const action = useHubAction();
  const {running, result, setResult} = action;

  // The card's reads feed only what is on screen: they pause while the page is hidden.
  const poll = useCallback(() => {
    if (!running.current) void probe();
  }, [probe, running]);
  useVisibleInterval(poll, CARD_POLL_MS);

  useEffect(() => {
    if (!result) return;
    const timer = setTimeout(() => setResult(null), RESULT_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [result, setResult]);

  const reprobe = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (reprobe.current) clearTimeout(reprobe.current);
    },
    [],
  );

  const answering = status !== null;
  const version = asText(status?.version) ?? '';
  const offered = asText(status?.updateAvailable);
  const heartbeat = asFiniteNumber(status?.heartbeatSecs) ?? 60;
  const webToggle = asList(status?.capabilities).includes('web_ui_toggle');
  const httpPort = asFiniteNumber(status?.httpPort);
  const disabled = action.busy || !mayChange;

  const saveName = () => {
    const trimmed = name.trim();
    if (!trimmed || trimmed === device.name) return;
    void action.run(async () => {
      if (answering) await hubConfigure({name: trimmed}, options.current);
      updateDevice(device.id, {name: trimmed});
    }, T.nameSaved);
  };

  return (
    <section className="hub-card">
      {!mayChange && <p>{T.limited}</p>}
      {answering ? (
        <p>
          {`🟢 Answering · v${version} on ${asText(status.platform) ?? ''} · reports every ${heartbeat}s`}
          {status.enabled === false ? ' (reporting paused)' : ''}
          {offered && <span>{` ⬆ Update available: v${offered} — use “Update hub” below.`}</span>}
        </p>
      ) : error === null ? (
        <p>{T.checking}</p>
      ) : (
        <>
          {lastHeard}
          <p>{`⚪ Not answering right now — ${error}`}</p>
        </>
      )}
      <label>
        Hub name (how it appears in Connectivity)
        <input
          maxLength={TEXT_LIMITS.name}
          value={name}
          disabled={disabled}
          onChange={(e) => setName(e.target.value)}
          onBlur={saveName}
        />
      </label>
      <LimitNote length={name.length} max={TEXT_LIMITS.name} />
      <button type="button" disabled={disabled} onClick={saveName}>
        Save name
      </button>
      <label>
        Heartbeat interval
        <select
          value={heartbeat}
          disabled={disabled || !answering}
          onChange={(e) =>
            void action.run(async () => {
              await hubConfigure({heartbeatSecs: Number(e.target.value)}, options.current);
              await probe();
            }, T.heartbeatSaved)
          }
        >
          {HEARTBEAT_CHOICES.map((choice) => (
            <option key={choice.secs} value={choice.secs}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <p>
        {`How often the hub reports in. Reporting less often is quieter on a metered uplink. A hub that is silent for ${offlineMinutes()} minutes is offline: it shows as Not connected and you get an offline alert.`}
        {!answering && T.heartbeatOffHub}
      </p>
      {webToggle && (
        <>
          <label>
            <input
              type="checkbox"
              checked={status?.webUiEnabled !== false}
              disabled={disabled}
              onChange={(e) => {
                const on = e.target.checked;
                void action.run(
                  async () => {
                    await hubConfigure({webUiEnabled: on}, options.current);
                    await probe();
                  },
                  on ? 'Local web app turned on.' : 'Local web app turned off.',
                );
              }}
            />
            Local web app on this hub
          </label>
          <p>
            {`The hub serves a copy of the Saltwhistler web app on the boat's network${httpPort ? ` (port ${httpPort})` : ''}. Turn it off on a network you don't trust, or to save the hub the download and the work. The Saltwhistler apps keep working either way.`}
          </p>
        </>
      )}
      <h4>Hub credential</h4>
      <p>{T.credential}</p>
      <h4>Your hub key</h4>
      <p>{T.yourKey}</p>
      {asking === 'rotate' ? (
        <div role="alertdialog">
          <p>{T.rotateAsk}</p>
          <button
            type="button"
            onClick={() => {
              setAsking(null);
              void action.run(async () => {
                const {pushed} = await rotateMyHubKey(options.current);
                return {ok: true, text: pushed ? T.rotatedPushed : T.rotatedLater};
              });
            }}
          >
            Rotate key
          </button>
          <button type="button" onClick={() => setAsking(null)}>
            Cancel
          </button>
        </div>
      ) : (
        <button type="button" disabled={action.busy} onClick={() => setAsking('rotate')}>
          Rotate my hub key
        </button>
      )}
      <h4>Software</h4>
      {asking === 'update' ? (
        <div role="alertdialog">
          <p>{`The hub downloads ${offered ? `v${offered}` : 'the newest signed version'}, verifies it, installs it and restarts — about a minute offline.`}</p>
          <button
            type="button"
            onClick={() => {
              setAsking(null);
              void action.run(async () => {
                try {
                  await hubSelfUpdate(options.current);
                } catch (reason) {
                  const text = reason instanceof Error ? reason.message : String(reason);
                  const notFound = (reason instanceof HubHttpError && reason.status === 404) || saysNotFound(text);
                  return {ok: false, error: notFound ? T.tooOld : text};
                }
                reprobe.current = setTimeout(() => void probe(), REPROBE_AFTER_UPDATE_MS);
                return {ok: true, text: T.updateStarted};
              });
            }}
          >
            Install and restart
          </button>
          <button type="button" onClick={() => setAsking(null)}>
            Cancel
          </button>
        </div>
      ) : (
        <button type="button" disabled={disabled || !answering} onClick={() => setAsking('update')}>
          {offered ? `Install v${offered}` : 'Install the newest version'}
        </button>
      )}
      {answering && <p>{`Running v${version}.${offered ? '' : T.checksOften}`}</p>}
      <h4>Hub service on a computer</h4>
      <p>{T.serviceIntro}</p>
      <button type="button" onClick={openHubServicePage}>
        Open the Hub Service page →
      </button>
      {result && (
        <ResultLine text={result.ok ? `✓ ${result.text}` : `✗ ${result.text}`} tone={result.ok ? 'ok' : 'error'} />
      )}
      {end}
    </section>
  );
}
