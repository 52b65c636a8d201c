// The card that offers to run this computer as the vessel's always-on hub, naming whether its hub
// is signed to a vessel, as the hub says when asked again.

import {useCallback, useEffect, useRef, useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {useWindowEvent} from '../../base/use_window_event';
import {useVisibleInterval} from '../../base/visible_interval';
import {hubSignedState} from '../../hub/claiming';
import {probeHub} from '../../hub/hub_client';
import {hubPing} from '../../hub/hub_discovery';
import {roleCannot} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';

export const HUB_RECHECK_MS = 30000;

export function HubServiceCard() {
  const [signed, setSigned] = useState(false);
  // Starting this computer as the vessel's hub adds a device to it; a hub already running here
  // stays this computer's to manage.
  const standing = useStanding();
  const mayStart = can(standing, 'add_device');
  // Only the newest check's answer counts, and none after unmount.
  const newest = useRef(0);
  useEffect(
    () => () => {
      newest.current = -1;
    },
    [],
  );
  const check = useCallback(() => {
    if (newest.current < 0) return;
    const mine = ++newest.current;
    void (async () => {
      const ping = await hubPing();
      const probe = await probeHub();
      if (newest.current === mine)
        setSigned(hubSignedState(ping.registered, probe.reachable ? probe.status : null).signed);
    })();
  }, []);
  useWindowEvent('settings_updated', check);
  // The recheck only feeds this card: it pauses while the page is hidden.
  useVisibleInterval(check, HUB_RECHECK_MS);
  return (
    <section className="glass-card">
      <h3>🖥️ Run this device as an always-on hub</h3>
      <p>
        A hub is a computer that stays at the vessel and carries its local work — gateway telemetry, local control, and
        cloud reporting — even when nobody has the app open.
      </p>
      {mayStart || signed ? (
        <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'hub')}>
          {signed ? 'Stop / Manage Hub Service' : 'Start / Manage Hub Service'}
        </button>
      ) : (
        <p className="settings-muted">{roleCannot(standing, "run this device as the vessel's hub")}</p>
      )}
    </section>
  );
}
