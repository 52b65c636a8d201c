// The Notifications tab's tests' bed: one vessel stored on this device with the member's role,
// the destination list as stored, and the tab or one of its cards mounted with a user ready to
// act. A card that takes the list gets it from the tab's own hook, as in the tab.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type {ReactNode} from 'react';

import type {AccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_call';
import {NotificationsTab} from '../settings/NotificationsTab';
import {MyNotifications} from '../settings/notifications/MyNotifications';
import {OtherDestinations} from '../settings/notifications/OtherDestinations';
import {parseNotifyEndpoints} from '../settings/notify_endpoints';
import {useNotifyEndpoints} from '../settings/notify_settings';
import {readSettingsRecord} from '../settings/settings_record';

/** Stores the vessel v_1, active, and the member's role on it. */
export function vesselAs(role = 'coowner') {
  localStorage.setItem('lt_vehicles', JSON.stringify({v_1: {id: 'v_1', config: {}}}));
  localStorage.setItem('lt_active_vehicle_id', 'v_1');
  localStorage.setItem('lt_my_role', role);
}

/** The destination list as stored. */
export const storedEndpoints = () => parseNotifyEndpoints(localStorage.getItem('sh_notify_endpoints'));

export interface Member {
  uid?: string | null;
  email?: string | null;
  account?: AccountDocument | null;
  cloud?: CloudCallOptions;
}

/** The whole tab for the member, on v_1. */
export function mountNotificationsTab({uid = 'me', email = 'me@example.com', account = null, cloud}: Member = {}) {
  const user = userEvent.setup();
  render(
    <NotificationsTab
      record={readSettingsRecord()}
      setField={() => undefined}
      uid={uid}
      email={email}
      account={account}
      activeId="v_1"
      cloud={cloud}
    />,
  );
  return user;
}

function Listed({uid, card}: {uid: string | null; card: (list: ReturnType<typeof useNotifyEndpoints>) => ReactNode}) {
  return card(useNotifyEndpoints(uid));
}

/** The member's own channels alone. */
export function mountMyNotifications({uid = 'me', email = 'me@example.com', account = null}: Member = {}) {
  const user = userEvent.setup();
  render(
    <Listed
      uid={uid}
      card={({endpoints, persist}) => (
        <MyNotifications uid={uid} email={email} account={account} endpoints={endpoints} persist={persist} />
      )}
    />,
  );
  return user;
}

/** The destinations for other people alone, as a member who may change them sees them. */
export function mountOtherDestinations({
  uid = 'me',
  cloud,
  memberEmails,
}: Member & {memberEmails?: Record<string, string>} = {}) {
  const user = userEvent.setup();
  render(
    <Listed
      uid={uid}
      card={({endpoints, persist}) => (
        <OtherDestinations
          uid={uid}
          demo={false}
          activeId="v_1"
          endpoints={endpoints}
          persist={persist}
          manager
          memberEmails={memberEmails}
          cloud={cloud}
        />
      )}
    />,
  );
  return user;
}
