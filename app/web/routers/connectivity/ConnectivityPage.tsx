// The Connectivity page: a card for each enabled hub of the vessel, then one for each other
// enabled network device; without routers, how to add one.

import './connectivity.css';

import {useEffect, useState} from 'react';

import {onWindowEvent} from '../../base/events';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {HubConnectivityCard} from './HubConnectivityCard';
import {isHubDevice} from './hub_status';
import {RouterCard} from './RouterCard';
import {CARD_TEXTS as T} from './texts';

const enabled = (device: VesselDevice) => device.enabled !== false;

export function ConnectivityPage() {
  const [devices, setDevices] = useState(() => routerVessel().devices());
  useEffect(() => onWindowEvent('settings_updated', () => setDevices(routerVessel().devices())), []);
  const hubs = devices.filter((d) => enabled(d) && isHubDevice(d));
  const routers = devices.filter((d) => enabled(d) && d.type === 'network_device' && !isHubDevice(d));
  return (
    <section className="connectivity-page" aria-label="Connectivity">
      {hubs.map((hub) => (
        <HubConnectivityCard key={hub.id} device={hub} />
      ))}
      {routers.map((router) => (
        <RouterCard key={router.id} device={router} />
      ))}
      {routers.length === 0 && (
        <div className="empty-state">
          <p>{T.noRouterIcon}</p>
          <h3>{T.noRouter}</h3>
          <p>{T.noRouterText}</p>
          <p>{T.noRouterPath}</p>
        </div>
      )}
    </section>
  );
}
