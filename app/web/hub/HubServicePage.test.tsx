// The Hub Service page's checks against a hub on the virtual LAN: made only while the page is shown.

import {it} from 'vitest';

import {expectAsksOnlyWhileShown, layHubScreens, showHubServicePage} from '../testing/hub_screens';
import {SERVICE_POLL_MS} from './HubServicePage';

layHubScreens();

it('asks the hub only while shown, and once when shown again', async () => {
  await expectAsksOnlyWhileShown(showHubServicePage, SERVICE_POLL_MS);
});
