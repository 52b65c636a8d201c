// What a section or card of a place's screen is given: the place, the user's vessel, whether the
// vessel is an admin there, and the screen's one status line for the results of its actions.

import type {CommunityVessel} from '../frame/use_community_vessel';
import type {Place} from './place_model';

export interface PlaceSectionProps {
  place: Place;
  vessel: CommunityVessel;
  isAdmin: boolean;
  onLine: (line: string) => void;
}
