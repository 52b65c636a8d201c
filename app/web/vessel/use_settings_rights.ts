// Whether the member may change the vessel's settings (its watches, devices, routes and float
// plans), and otherwise the sentence that says why not, naming their role.

import {roleCannot} from './role_limits';
import {can} from './roles';
import {useStanding} from './use_standing';

export interface SettingsRights {
  mayChange: boolean;
  /** Why the controls are not offered, naming the role (empty while they are). */
  refusal: string;
}

export function useSettingsRights(what: string): SettingsRights {
  const standing = useStanding();
  const mayChange = can(standing, 'change_settings');
  return {mayChange, refusal: mayChange ? '' : roleCannot(standing, what)};
}
