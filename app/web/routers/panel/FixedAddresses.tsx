// The router panel's fixed addresses and port forwards, inside its network section: each change
// and the lists read again in one action, and every read kept in the router's backup.

import {useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import {captureRouterBackup} from '../backup/router_backup';
import type {PortForward, Reservation} from '../drivers/driver';
import {normalizeMac} from '../lockdown/mac';
import type {PanelTools} from './PanelSection';
import {portForwardProblem} from './readings';
import {NETWORK_TEXTS} from './texts';
import type {RouterActionContext} from './with_router';

export function FixedAddresses({tools, forwards}: {tools: PanelTools; forwards: boolean}) {
  const [reservations, setReservations] = useState<Reservation[] | null>(null);
  const [rules, setRules] = useState<PortForward[]>([]);
  const [mac, setMac] = useState('');
  const [ip, setIp] = useState('');
  const [port, setPort] = useState('');
  // A change and the lists read again in one action, so that a refused change never reads as done.
  const change = (act: (context: RouterActionContext) => Promise<unknown>, text: string) =>
    tools.run(
      async (context) => {
        await act(context);
        const {driver, connection} = context;
        const list = driver.readReservations ? await driver.readReservations(connection).catch(() => []) : [];
        const fwd =
          forwards && driver.readPortForwards ? await driver.readPortForwards(connection).catch(() => []) : [];
        return {list, fwd};
      },
      ({list, fwd}) => {
        setReservations(list);
        setRules(fwd);
        void captureRouterBackup(
          {deviceId: tools.device.id, reservations: list, portForwards: fwd},
          Date.now(),
          tools.options,
        );
        return {text, ok: true};
      },
    );
  const reload = (text: string | null) => change(async () => {}, text ?? NETWORK_TEXTS.fixedLoaded);
  const addReservation = () => {
    const normal = normalizeMac(mac);
    if (normal === null || mac.includes('-')) return tools.show({text: NETWORK_TEXTS.badMac, ok: false});
    void change(
      async ({driver, connection}) => driver.addReservation?.(connection, {mac: normal, ip: ip.trim()}),
      NETWORK_TEXTS.fixedAdded,
    );
  };
  const addForward = () => {
    const problem = portForwardProblem(ip, port);
    if (problem) return tools.show({text: problem, ok: false});
    void change(
      async ({driver, connection}) =>
        driver.addPortForward?.(connection, {
          srcPort: port.trim(),
          destIp: ip.trim(),
          destPort: port.trim(),
          enabled: true,
        }),
      NETWORK_TEXTS.forwardAdded,
    );
  };
  return (
    <div>
      {reservations === null ? (
        <button type="button" disabled={tools.busy} onClick={() => void reload(null)}>
          Load fixed addresses{forwards ? ' and port forwards' : ''}
        </button>
      ) : (
        <ul>
          {reservations.map((r) => (
            <li key={r.mac}>
              {`${r.name ?? r.mac} — ${r.ip}`}
              <button
                type="button"
                disabled={tools.locked}
                onClick={() =>
                  void change(
                    async ({driver, connection}) => driver.removeReservation?.(connection, r.mac),
                    NETWORK_TEXTS.fixedRemoved,
                  )
                }
              >
                {`Remove ${r.ip}`}
              </button>
            </li>
          ))}
          {rules.map((r) => (
            <li key={r.id ?? `${r.srcPort}${r.destIp}`}>
              {`${r.srcPort} → ${r.destIp}:${r.destPort}`}
              {r.id !== undefined && (
                <button
                  type="button"
                  disabled={tools.locked}
                  onClick={() =>
                    void change(
                      async ({driver, connection}) => driver.removePortForward?.(connection, r.id ?? ''),
                      NETWORK_TEXTS.forwardRemoved,
                    )
                  }
                >
                  {`Remove the forward of ${r.srcPort}`}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <input
        maxLength={TEXT_LIMITS.mac}
        aria-label="Device hardware address"
        value={mac}
        onChange={(e) => setMac(e.target.value)}
      />
      <LimitNote length={mac.length} max={TEXT_LIMITS.mac} />
      <input
        maxLength={TEXT_LIMITS.host}
        aria-label="Device IP address"
        value={ip}
        onChange={(e) => setIp(e.target.value)}
      />
      <LimitNote length={ip.length} max={TEXT_LIMITS.host} />
      <button type="button" disabled={tools.locked} onClick={addReservation}>
        Add fixed address
      </button>
      {forwards && (
        <>
          <input
            maxLength={TEXT_LIMITS.port}
            aria-label="Port"
            value={port}
            onChange={(e) => setPort(e.target.value)}
          />
          <LimitNote length={port.length} max={TEXT_LIMITS.port} />
          <button type="button" disabled={tools.locked} onClick={addForward}>
            Add port forward
          </button>
        </>
      )}
    </div>
  );
}
