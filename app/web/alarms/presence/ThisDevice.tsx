// The offer to use this device's own location where a watch needs a position and the vessel has
// no position source, and the note that says it is on, with its way to turn it off.

import {useState} from 'react';

import {emitWindowEvent} from '../../base/events';
import {useWindowEvent} from '../../base/use_window_event';
import {type ReportOptions, registerPositionReporter} from '../../positions/report_position';
import {canOpenLocationSettings, deviceLocationProblem, openLocationSettings} from '../../vessel/device_position';
import {isDemoVessel, readActiveVehicleId} from '../../vessel/vessel_keys';
import {
  addLocationHolder,
  DEVICE_LOCATION_WORDING,
  hasLocationHolder,
  type LocationHolder,
  removeLocationHolder,
  thisDeviceSource,
} from './location_holders';
import {
  ADD_GPS_SOURCE,
  NO_GPS_TITLE,
  OPEN_LOCATION_SETTINGS,
  STOP_USING_IT,
  TURN_OFF,
  thisDeviceNotOn,
  thisDeviceOn,
  USE_THIS_DEVICE_NOTE,
  useThisDeviceButton,
  useThisDeviceText,
} from './texts';

export interface UseThisDeviceOfferProps {
  holder: LocationHolder;
  /** What it is for: "for the anchor watch", "to record this voyage". */
  what: string;
  /** How the reporter registration reaches the cloud and waits between attempts. */
  reporter?: ReportOptions;
}

export function UseThisDeviceOffer({holder, what, reporter}: UseThisDeviceOfferProps) {
  const use = () => {
    addLocationHolder(holder);
    // The cloud takes this device's fixes for a real vessel only once it holds a reporter token. A
    // registration that fails leaves the holder on: the watch still runs on this device.
    const vid = readActiveVehicleId();
    if (!vid || isDemoVessel(vid)) return;
    registerPositionReporter(vid, thisDeviceSource().id, reporter).catch(() => {});
  };
  return (
    <section className="watch-offer" aria-label={NO_GPS_TITLE}>
      <h3>{NO_GPS_TITLE}</h3>
      <p>{useThisDeviceText(DEVICE_LOCATION_WORDING, what)}</p>
      <p className="watch-note">{USE_THIS_DEVICE_NOTE}</p>
      <button type="button" className="btn-primary" onClick={use}>
        {useThisDeviceButton(DEVICE_LOCATION_WORDING)}
      </button>
      <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'devices')}>
        {ADD_GPS_SOURCE}
      </button>
    </section>
  );
}

/** Why this device's location is not reaching the vessel (a refusal, a failure), or null while it is. */
export function useDeviceLocationProblem(): string | null {
  const [problem, setProblem] = useState(deviceLocationProblem);
  useWindowEvent('device_location_changed', setProblem);
  return problem;
}

export function ThisDeviceOnNote({holder}: {holder: LocationHolder}) {
  // Asked for and refused by the browser or the system is not on: the note says which, and with
  // the refusal what to do about it, since the watch cannot see the vessel while it lasts.
  const problem = useDeviceLocationProblem();
  if (!hasLocationHolder(holder)) return null;
  if (problem) {
    return (
      <p className="watch-alert" role="alert">
        {thisDeviceNotOn(DEVICE_LOCATION_WORDING, problem)}{' '}
        {canOpenLocationSettings() && (
          <button type="button" className="link-button" onClick={() => void openLocationSettings().catch(() => {})}>
            {OPEN_LOCATION_SETTINGS}
          </button>
        )}{' '}
        <button type="button" className="link-button" onClick={() => removeLocationHolder(holder)}>
          {STOP_USING_IT}
        </button>
      </p>
    );
  }
  return (
    <p className="watch-note">
      {thisDeviceOn(DEVICE_LOCATION_WORDING)}{' '}
      <button type="button" className="link-button" onClick={() => removeLocationHolder(holder)}>
        {TURN_OFF}
      </button>
    </p>
  );
}
