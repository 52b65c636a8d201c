// The header: the app icon, the title (short in a narrow window, in capitals in a wide one), the
// quiet mode's reminder while it is on, help and the vessel and account menu.

import './frame.css';

import {QuietModeIndicator} from '../alarms/watch_alarms/QuietModeBanner';
import {PRODUCT_NAME} from '../base/identity';
import {openScreen} from './navigation';
import {HELP, LONG_TITLE, SHORT_TITLE} from './texts';
import {VesselMenu} from './VesselMenu';

export function Header() {
  return (
    <header className="app-header">
      <img src="app_icon.jpg" alt="" width={45} height={45} />
      <h1 className="app-title" aria-label={PRODUCT_NAME}>
        <span className="app-title-short">{SHORT_TITLE}</span>
        <span className="app-title-long">{LONG_TITLE}</span>
      </h1>
      <QuietModeIndicator onOpen={() => openScreen('quiet')} />
      <button type="button" className="header-button" aria-label="Help" onClick={() => openScreen('help')}>
        {HELP}
      </button>
      <VesselMenu />
    </header>
  );
}
