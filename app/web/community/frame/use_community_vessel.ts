// What the Community view knows of the selected vessel and the user: the vessel's id and name,
// whether it is the read-only demo, the user's standing on it and who is signed in.

import {useStoredText} from '../../base/use_stored';
import {cloudSession} from '../../cloud/session';
import {VESSEL_NAME_KEY} from '../../vessel/config_keys';
import {type Capability, can} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import {ACTIVE_VEHICLE_KEY, isDemoVessel} from '../../vessel/vessel_keys';

export interface CommunityVessel {
  /** "" without a selected vessel. */
  vid: string;
  name: string;
  isDemo: boolean;
  uid: string | null;
  can: (capability: Capability) => boolean;
  isCoOwner: boolean;
}

export function useCommunityVessel(): CommunityVessel {
  const vid = useStoredText(ACTIVE_VEHICLE_KEY) ?? '';
  const name = useStoredText(VESSEL_NAME_KEY) ?? '';
  const standing = useStanding();
  return {
    vid,
    name: vid === '' ? '' : name,
    isDemo: isDemoVessel(vid),
    uid: cloudSession().uid(),
    can: (capability) => vid !== '' && can(standing, capability),
    isCoOwner: vid !== '' && (standing.isOwner || standing.role === 'coowner'),
  };
}
