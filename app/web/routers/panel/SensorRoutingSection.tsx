// The router panel's section that routes the vessel's sensors through the router's relay.

import {hubLitePort} from '../agent/agent_port';
import type {PanelTools} from './PanelSection';
import {routerRelayUrl, routeSensors} from './sensor_routing';
import {SENSOR_ROUTING_TEXTS} from './texts';

export function SensorRoutingSection({tools}: {tools: PanelTools}) {
  const route = (toRouter: boolean) =>
    tools.confirm(
      toRouter ? SENSOR_ROUTING_TEXTS.confirmRouter : SENSOR_ROUTING_TEXTS.confirmCloud,
      'Yes',
      async () => {
        const host = (tools.device.netHost ?? '').trim();
        const target = toRouter
          ? ({kind: 'router', url: routerRelayUrl(host, await hubLitePort(host))} as const)
          : ({kind: 'cloud'} as const);
        tools.show(await routeSensors(target));
      },
    );
  return (
    <details className="router-section">
      <summary>{SENSOR_ROUTING_TEXTS.title}</summary>
      <button type="button" disabled={tools.locked} onClick={() => route(true)}>
        {SENSOR_ROUTING_TEXTS.toRouter}
      </button>
      <button type="button" disabled={tools.locked} onClick={() => route(false)}>
        {SENSOR_ROUTING_TEXTS.toCloud}
      </button>
    </details>
  );
}
