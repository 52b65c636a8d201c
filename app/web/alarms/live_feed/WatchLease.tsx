// Renews the watch lease while someone is actively looking at a live screen of a vessel with a
// hub: the page visible and focused, and touched within the hour. Mounted by the app shell's main
// view with the view's name.

import {useEffect, useRef} from 'react';

import {onWindowEvent} from '../../base/events';
import {type LeaseRequestOptions, requestWatchLease} from '../../hub/hub_watch';
import {getDevices} from '../../vessel/vehicle_manager';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {createLeaseLoop, type LeaseLoop, setLeaseUntil} from './lease_loop';
import {hasEnabledHub, LEASE_VIEWS} from './live_targets';

const INTERACTIONS = ['pointerdown', 'keydown', 'touchstart', 'wheel'] as const;

function wanted(view: string): boolean {
  const vid = readActiveVehicleId();
  return LEASE_VIEWS.has(view) && vid !== '' && !isDemoVessel(vid) && hasEnabledHub(getDevices());
}

export function WatchLease({view, cloud}: {view: string; cloud?: LeaseRequestOptions}) {
  const loop = useRef<LeaseLoop | null>(null);
  const viewRef = useRef(view);
  viewRef.current = view;
  const cloudRef = useRef(cloud);
  cloudRef.current = cloud;

  useEffect(() => {
    const made = createLeaseLoop({
      send: () => requestWatchLease({vid: readActiveVehicleId()}, cloudRef.current),
      onAnswer: (answer) => setLeaseUntil(answer.ok && answer.leaseUntil > 0 ? answer.leaseUntil : 0),
    });
    loop.current = made;
    const visibility = () => made.setVisible(document.visibilityState !== 'hidden');
    const focus = () => made.setFocused(true);
    const blur = () => made.setFocused(false);
    const interaction = () => made.interaction();
    visibility();
    made.setFocused(document.hasFocus());
    made.setActive(wanted(viewRef.current));
    const stopSettings = onWindowEvent('settings_updated', () => made.setActive(wanted(viewRef.current)));
    document.addEventListener('visibilitychange', visibility);
    window.addEventListener('focus', focus);
    window.addEventListener('blur', blur);
    for (const name of INTERACTIONS) window.addEventListener(name, interaction, {passive: true});
    return () => {
      stopSettings();
      document.removeEventListener('visibilitychange', visibility);
      window.removeEventListener('focus', focus);
      window.removeEventListener('blur', blur);
      for (const name of INTERACTIONS) window.removeEventListener(name, interaction);
      made.stop();
      loop.current = null;
    };
  }, []);

  useEffect(() => {
    loop.current?.setActive(wanted(view));
  }, [view]);

  return null;
}
