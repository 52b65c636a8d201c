// The shell's help and account buttons, for a screen that draws its own header (the Trips tab).

import './frame.css';

import {openScreen} from './navigation';
import {HELP} from './texts';
import {VesselMenu} from './VesselMenu';

export function TripsHeaderEnd() {
  return (
    <>
      <button type="button" className="header-button" aria-label="Help" onClick={() => openScreen('help')}>
        {HELP}
      </button>
      <VesselMenu />
    </>
  );
}
