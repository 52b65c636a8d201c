// The systems view's Location and Away Mode sections, each loaded when first shown: the Location
// section (the position, the anchor watch, voyages and the way into Underway Mode) and the Away
// Mode section (the presence modes and the way into the Away screen).

import {AnchorCard} from '../alarms/anchor_watch/AnchorCard';
import {armedAnchorRings} from '../alarms/anchor_watch/anchor_rings';
import {AwayModeCard} from '../alarms/presence/AwayModeCard';
import {VoyageHistoryCard} from '../alarms/trips/VoyageHistoryCard';
import {LocationCard} from '../devices/systems/LocationCard';
import {openScreen} from './navigation';
import {AWAY_MODE, UNDERWAY_MODE} from './texts';

/** The Location section: where the vessel is, and the watches and passages that start from there. */
export function LocationSection() {
  return (
    <div className="section-cards">
      {/* The anchor card beside it says all the watch's line would. */}
      <LocationCard rings={armedAnchorRings} />
      <AnchorCard />
      <div>
        <VoyageHistoryCard />
        <div className="button-row">
          <button type="button" className="btn-secondary" onClick={() => openScreen('underway')}>
            {UNDERWAY_MODE}
          </button>
        </div>
      </div>
    </div>
  );
}

/**
 * The Away Mode section: the presence modes with what each arms, and the full Away screen. The
 * theme's main layout: the modes' card beside the card of what is to come (2 : 1), one above the
 * other in a window of 900 pixels or less.
 */
export function PresenceSection() {
  return (
    <div>
      <div className="main-layout">
        <AwayModeCard />
      </div>
      <div className="button-row">
        <button type="button" className="btn-primary" onClick={() => openScreen('away')}>
          {AWAY_MODE}
        </button>
      </div>
    </div>
  );
}
