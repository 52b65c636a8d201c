// The header: the app icon, the title (short in a narrow window, in capitals in a wide one), the
// open vessel's icon and name (on one line, cut short with an ellipsis when it is long), the quiet
// mode's reminder while it is on, help and the vessel and account menu.

import './frame.css';

import {QuietModeIndicator} from '../alarms/watch_alarms/QuietModeBanner';
import {PRODUCT_NAME} from '../base/identity';
import {useVesselValue} from '../vessel/use_vessel_value';
import {useActiveVessel} from './frame_state';
import {openScreen} from './navigation';
import {HELP, LONG_TITLE, SHORT_TITLE} from './texts';
import {VesselMenu, vesselIcon} from './VesselMenu';

/** The vessel the screens show, named beside the menu that changes it. */
function OpenVessel() {
  const active = useActiveVessel();
  const name = useVesselValue('lt_vessel_name').trim();
  const type = useVesselValue('lt_vehicle_type');
  if (active === '' || name === '') return null;
  const shown = `${vesselIcon(type)} ${name}`;
  return (
    <p className="app-vessel" title={shown}>
      {shown}
    </p>
  );
}

export function Header() {
  return (
    <header className="app-header">
      <img src="app_icon.jpg" alt="" width={45} height={45} />
      <h1 className="app-title" aria-label={PRODUCT_NAME}>
        <span className="app-title-short">{SHORT_TITLE}</span>
        <span className="app-title-long">{LONG_TITLE}</span>
      </h1>
      <OpenVessel />
      <QuietModeIndicator onOpen={() => openScreen('quiet')} />
      <button type="button" className="header-button" aria-label="Help" onClick={() => openScreen('help')}>
        {HELP}
      </button>
      <VesselMenu />
    </header>
  );
}
