// Who may arm, move and disarm the watches and switch the vessel's mode. The watches are settings
// of the vessel, which the cloud takes only from a member who may change settings: a member whose
// role may not is shown the watch, never offered a control that would only change this device.

import {roleCannot} from '../../vessel/role_limits';
import {can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';

export const WATCH_CAPABILITY = 'change_settings';

export interface WatchRights {
  mayChange: boolean;
  /** Why the controls are not offered, naming the role (empty while they are). */
  refusal: string;
}

export function useWatchRights(what: string): WatchRights {
  const standing = useStanding();
  const mayChange = can(standing, WATCH_CAPABILITY);
  return {mayChange, refusal: mayChange ? '' : roleCannot(standing, what)};
}
