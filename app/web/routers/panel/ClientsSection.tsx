// The router panel's connected devices, with the warning before one of the vessel's own is blocked.

import {useState} from 'react';
import type {RouterClient} from '../drivers/driver';
import {routerVessel} from '../vessel_access';
import {LoadingSection, type PanelTools} from './PanelSection';
import {blockWarning, clientRows, missingDevices} from './readings';
import {CLIENT_TEXTS} from './texts';

export function ClientsSection({tools}: {tools: PanelTools}) {
  const [clients, setClients] = useState<RouterClient[] | null>(null);
  const devices = routerVessel().devices();
  const load = () =>
    tools.run(
      async ({driver, connection}) => (driver.readClients ? driver.readClients(connection) : []),
      (read) => {
        setClients(read);
        return null;
      },
    );
  const block = (client: RouterClient, blocked: boolean) => {
    const act = () =>
      tools.run(
        async ({driver, connection}) => {
          await driver.blockClient?.(connection, client.mac, blocked);
          return driver.readClients ? driver.readClients(connection) : [];
        },
        (read) => {
          setClients(read);
          return {text: blocked ? CLIENT_TEXTS.blocked : CLIENT_TEXTS.unblocked, ok: true};
        },
      );
    if (blocked) tools.confirm(blockWarning(client, devices), 'Block', act);
    else void act();
  };
  const online = (clients ?? []).filter((c) => c.online).length;
  const title = clients === null ? 'Connected devices' : `Connected devices — ${CLIENT_TEXTS.connected(online)}`;
  const missing = clients === null ? [] : missingDevices(clients, devices);
  return (
    <LoadingSection title={title} onFirstOpen={load}>
      <ul>
        {clientRows(clients ?? [], devices).map(({client, label}) => (
          <li key={client.mac}>
            {`${label}${client.online ? '' : ' (offline)'}`}
            <button type="button" disabled={tools.locked} onClick={() => block(client, !client.blocked)}>
              {client.blocked ? `Unblock ${label}` : `Block ${label}`}
            </button>
          </li>
        ))}
      </ul>
      {missing.length > 0 && (
        <>
          <p>Not on this network right now:</p>
          <ul>
            {missing.map((device) => (
              <li key={device.id}>{`${device.name || device.id} — ${device.localIp}`}</li>
            ))}
          </ul>
        </>
      )}
    </LoadingSection>
  );
}
