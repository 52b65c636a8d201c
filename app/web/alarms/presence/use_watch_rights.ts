// Who may arm, move and disarm the watches and switch the vessel's mode. The watches are settings
// of the vessel, which the cloud takes only from a member who may change settings: a member whose
// role may not is shown the watch, never offered a control that would only change this device.

import {useSettingsRights} from '../../vessel/use_settings_rights';

export interface WatchRights {
  mayChange: boolean;
  /** Why the controls are not offered, naming the role (empty while they are). */
  refusal: string;
}

export function useWatchRights(what: string): WatchRights {
  const {mayChange, refusal} = useSettingsRights(what);
  return {mayChange, refusal};
}
