// The card of a router the hub drives: the hub's reading (every 15 s while open and shown, unless an
// action runs) and the actions on it, one at a time, each with its one result line.

import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import './hub_router_card.css';

import {useCallback, useRef, useState} from 'react';
import {PORT_RULE} from '../base/number_field';
import {useVisibleInterval} from '../base/visible_interval';
import type {HubRouterView} from '../routers/hub_door';
import {ResultLine} from '../ui/ResultLine';
import {useNumberField} from '../ui/use_number_field';
import type {VesselDevice} from '../vessel/vehicle_manager';
import type {HubCallOptions} from './hub_client';
import {
  type ApnForm,
  apnFormOf,
  changeRouterAddress,
  changeRouterSignIn,
  hubRouterView,
  issueRouterKey,
  type RouterActionOutcome,
  readRouterApn,
  readRouterNow,
  rebootRouter,
  setRouterApn,
  setRouterGps,
} from './hub_router_actions';
import {hubRouterReadingLines} from './hub_router_reading';
import {routerCapabilities} from './hub_routers';
import {HUB_ROUTER_TEXTS as T} from './texts';

export const ROUTER_CARD_POLL_MS = 15000;

export interface HubRouterCardProps {
  device: VesselDevice;
  canChange: boolean;
  cloud?: HubCallOptions;
}

export function HubRouterCard({device, canChange, cloud = {}}: HubRouterCardProps) {
  const options = useRef(cloud).current;
  const vendor = String(device.netVendor ?? '');
  const [view, setView] = useState<HubRouterView | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [line, setLine] = useState<RouterActionOutcome | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [host, setHost] = useState(String(device.netHost ?? ''));
  const port = useNumberField({...PORT_RULE, blank: null}, device.netPort ? String(device.netPort) : '');
  const [username, setUsername] = useState('admin');
  const [password, setPassword] = useState('');
  const [apn, setApn] = useState<ApnForm | null>(null);
  const [confirmReboot, setConfirmReboot] = useState(false);

  const list = useCallback(async () => {
    const found = await hubRouterView(device.id, options);
    if (typeof found === 'string') {
      setListError(found);
      return;
    }
    setListError(null);
    setView(found);
    const reading = (found.state as {apn?: unknown} | undefined)?.apn;
    if (reading) setApn((current) => current ?? apnFormOf(reading));
  }, [device.id, options]);

  // The card's reads feed only what is on screen: they pause while the page is hidden.
  const poll = useCallback(() => {
    if (!running.current) void list();
  }, [list]);
  useVisibleInterval(poll, ROUTER_CARD_POLL_MS);

  const act = async (work: () => Promise<RouterActionOutcome>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      setLine(await work());
    } finally {
      running.current = false;
      setBusy(false);
      void list();
    }
  };

  const capabilities = routerCapabilities(vendor, view as {capabilities?: unknown} | null);
  const locked = busy || !canChange;
  const portNumber = port.value;

  return (
    <section className="hub-router-card form-steps">
      {listError ? (
        <p>{listError}</p>
      ) : (
        view && hubRouterReadingLines(view, vendor).map((text) => <p key={text}>{text}</p>)
      )}
      {view && view.agentEnrolled !== true && (
        <p>
          {T.noKeyYet}{' '}
          <button type="button" disabled={locked} onClick={() => void act(() => issueRouterKey(device.id, options))}>
            Issue a key
          </button>
        </p>
      )}
      <button type="button" disabled={busy} onClick={() => void act(() => readRouterNow(device.id, options))}>
        Read now
      </button>
      <fieldset>
        <legend>Address</legend>
        <label>
          Router address
          <input maxLength={TEXT_LIMITS.host} value={host} onChange={(e) => setHost(e.target.value)} />
        </label>
        <LimitNote length={host.length} max={TEXT_LIMITS.host} />
        <label>
          Router port
          <input {...port.inputProps} />
        </label>
        {port.problemLine}
        <button
          type="button"
          disabled={locked || port.problem !== null}
          onClick={() => void act(() => changeRouterAddress(device.id, host, portNumber, options))}
        >
          Save address
        </button>
      </fieldset>
      {capabilities.includes('signin') && (
        <fieldset>
          <legend>Sign-in</legend>
          <label>
            Admin username
            <input maxLength={TEXT_LIMITS.username} value={username} onChange={(e) => setUsername(e.target.value)} />
          </label>
          <LimitNote length={username.length} max={TEXT_LIMITS.username} />
          <label>
            Admin password
            <input
              maxLength={TEXT_LIMITS.password}
              type="password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <LimitNote length={password.length} max={TEXT_LIMITS.password} />
          <p>The hub proves a new sign-in against the router before keeping it. It is never stored on this device.</p>
          <button
            type="button"
            disabled={locked}
            onClick={() => void act(() => changeRouterSignIn(device.id, username, password, options))}
          >
            Save sign-in
          </button>
        </fieldset>
      )}
      {capabilities.includes('gps') && (
        <label>
          <input
            type="checkbox"
            checked={device.netProvidesGps === true}
            disabled={locked}
            onChange={(e) => {
              const on = e.target.checked;
              void act(() => setRouterGps(device.id, on, options));
            }}
          />
          Use this {vendor === 'starlink' ? 'dish' : 'router'}’s GPS
        </label>
      )}
      {capabilities.includes('apn') && (
        <fieldset>
          <legend>APN</legend>
          {apn && !apn.canApply ? (
            <p>{apn.text}</p>
          ) : (
            <>
              <label>
                APN mode
                <select
                  value={apn?.canApply ? apn.mode : 'auto'}
                  disabled={locked}
                  onChange={(e) =>
                    setApn({
                      mode: e.target.value === 'manual' ? 'manual' : 'auto',
                      apn: apn?.canApply ? apn.apn : '',
                      canApply: true,
                    })
                  }
                >
                  <option value="auto">Automatic</option>
                  <option value="manual">Manual</option>
                </select>
              </label>
              {apn?.canApply && apn.mode === 'manual' && (
                <>
                  <label>
                    APN name
                    <input
                      maxLength={TEXT_LIMITS.apn}
                      value={apn.apn}
                      onChange={(e) => setApn({mode: 'manual', apn: e.target.value, canApply: true})}
                    />
                  </label>
                  <LimitNote length={apn.apn.length} max={TEXT_LIMITS.apn} />
                </>
              )}
            </>
          )}
          <button
            type="button"
            disabled={busy}
            onClick={() =>
              void act(async () => {
                const read = await readRouterApn(device.id, options);
                if (read.form) setApn(read.form);
                return read.outcome;
              })
            }
          >
            Read APN
          </button>
          <button
            type="button"
            disabled={locked || (apn !== null && !apn.canApply)}
            onClick={() =>
              apn?.canApply !== false &&
              void act(() => setRouterApn(device.id, apn?.mode ?? 'auto', apn?.apn ?? '', options))
            }
          >
            Apply
          </button>
        </fieldset>
      )}
      {capabilities.includes('reboot') &&
        (confirmReboot ? (
          <div role="alertdialog">
            <p>{T.rebootAsk(vendor === 'starlink')}</p>
            <button
              type="button"
              onClick={() => {
                setConfirmReboot(false);
                void act(() => rebootRouter(device.id, options));
              }}
            >
              Reboot
            </button>
            <button type="button" onClick={() => setConfirmReboot(false)}>
              Cancel
            </button>
          </div>
        ) : (
          <button type="button" disabled={locked} onClick={() => setConfirmReboot(true)}>
            Reboot
          </button>
        ))}
      {line && <ResultLine text={`${line.ok ? '✓' : '✗'} ${line.text}`} tone={line.ok ? 'ok' : 'error'} />}
    </section>
  );
}
