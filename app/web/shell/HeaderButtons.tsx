// The shell's help and account buttons, for a screen that draws its own header (the Trips and
// Community tabs).

import './frame.css';

import {openScreen} from './navigation';
import {HELP} from './texts';
import {VesselMenu} from './VesselMenu';

export function HeaderButtons() {
  return (
    <>
      <button type="button" className="header-button" aria-label="Help" onClick={() => openScreen('help')}>
        {HELP}
      </button>
      <VesselMenu />
    </>
  );
}
