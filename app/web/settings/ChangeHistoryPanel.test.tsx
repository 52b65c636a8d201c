// The change history panel over the real feed of the fake cloud: rows, the two-press restore and
// what a restore puts back.

import {render, screen, waitFor, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {FeedProvider} from '../cloud/feed/FeedProvider';
import {provideCloudSession} from '../cloud/session';
import {ACCOUNTS} from '../testing/fake_cloud/accounts';
import {FakeCloud} from '../testing/fake_cloud/server';
import {ManualClock} from '../testing/manual_clock';
import {ChangeHistoryPanel} from './ChangeHistoryPanel';
import {historyBeforeValues} from './change_history';

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

const VID = 'v_sea0owl01';
const PATH = `vehicles/${VID}`;
const getIdToken = async () => ACCOUNTS.ann.idToken;
const options = () => ({workerBase: cloud.origin, getIdToken});
const devices = (...names: string[]) => JSON.stringify(names.map((name) => ({id: `d_${name}`, name})));

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(PATH, {
    lt_vessel_name: 'Sea Owl',
    lt_devices: devices('Bilge'),
    configRev: 2,
    allowedUsers: ['ann'],
    owner: 'ann',
    members: {ann: {role: 'coowner', email: 'ann@example.test'}},
  });
});

function mount() {
  const stop = provideCloudSession({uid: () => 'ann', idToken: getIdToken});
  const view = render(
    <FeedProvider uid="ann" apiBase={cloud.origin} getIdToken={getIdToken} clock={new ManualClock()}>
      <ChangeHistoryPanel vid={VID} members={{ann: {email: 'ann@example.test'}}} cloud={options()} />
    </FeedProvider>,
  );
  return {...view, stop};
}

const doc = () => cloud.documents.peek('ann', PATH) ?? {};

describe('ChangeHistoryPanel', () => {
  it('lists entries newest first with writer and summary; an unknown writer shows the uid', async () => {
    cloud.documents.seed(`${PATH}/configHistory/1`, {
      rev: 1,
      at: 1_700_000_000_000,
      uid: 'ann',
      changed: {lt_unit: {before: 'imperial', after: 'metric'}},
    });
    cloud.documents.seed(`${PATH}/configHistory/2`, {
      rev: 2,
      at: {seconds: 1_700_000_100},
      uid: 'gone-uid',
      changed: {lt_vessel_name: {before: 'Old', after: 'Sea Owl'}},
    });
    const {stop, unmount} = mount();
    const rows = await screen.findAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringMatching(/gone-uid.*vessel name.*Restore/),
      expect.stringMatching(/ann@example\.test.*unit.*Restore/),
    ]);
    unmount();
    stop();
  });

  it('shows the empty text without entries', async () => {
    const {stop, unmount} = mount();
    expect(await screen.findByText('No changes recorded yet.')).toBeTruthy();
    unmount();
    stop();
  });

  it('two quick presses on different rows arm only the second and restore nothing', async () => {
    for (const rev of [1, 2]) {
      cloud.documents.seed(`${PATH}/configHistory/${rev}`, {
        rev,
        at: rev,
        uid: 'ann',
        changed: {lt_unit: {before: `u${rev}`, after: 'x'}},
      });
    }
    const {stop, unmount} = mount();
    const user = userEvent.setup();
    const [newer, older] = await screen.findAllByRole('listitem');
    await user.click(within(newer as HTMLElement).getByRole('button'));
    await user.click(within(older as HTMLElement).getByRole('button'));
    expect(within(newer as HTMLElement).getByRole('button').textContent).toBe('Restore');
    expect(within(older as HTMLElement).getByRole('button').textContent).toBe('Click again to restore');
    expect(cloud.calls.filter((call) => call.path.endsWith('/config'))).toEqual([]);
    unmount();
    stop();
  });

  it('restoring an entry that added a device removes it again, and adds an entry of its own', async () => {
    cloud.documents.write(PATH, {...doc(), lt_devices: devices('Bilge', 'Valve'), configRev: 3});
    cloud.documents.seed(`${PATH}/configHistory/3`, {
      rev: 3,
      at: 3,
      uid: 'ann',
      changed: {lt_devices: {before: devices('Bilge'), after: devices('Bilge', 'Valve')}},
      devicesAdded: [{id: 'd_Valve', name: 'Valve'}],
      devicesRemoved: [],
    });
    const {stop, unmount} = mount();
    const user = userEvent.setup();
    const row = await screen.findByText('Added: Valve');
    const button = within(row.closest('li') as HTMLElement).getByRole('button');
    await user.click(button);
    await user.click(button);
    await waitFor(() => expect(doc().lt_devices).toBe(devices('Bilge')));
    expect(cloud.documents.peek('ann', `${PATH}/configHistory/4`)).toMatchObject({devicesRemoved: [{name: 'Valve'}]});
    await screen.findByText('Removed: Valve');
    unmount();
    stop();
  });

  it('a refused restore shows why above the list', async () => {
    cloud.documents.seed(`${PATH}/configHistory/1`, {
      rev: 1,
      at: 1,
      uid: 'ann',
      changed: {lt_unit: {before: 'metric'}},
    });
    cloud.failNext('POST /api/vehicles/:vid/config', {
      status: 403,
      body: {code: 'forbidden', error: 'Your role cannot change this setting.'},
    });
    const {stop, unmount} = mount();
    const user = userEvent.setup();
    const button = await screen.findByRole('button', {name: 'Restore'});
    await user.click(button);
    await user.click(button);
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Restore failed: Your role cannot change this setting.',
    );
    unmount();
    stop();
  });
});

describe('historyBeforeValues', () => {
  it('restores the name but never the location, and never tokens or contact details', () => {
    expect(
      historyBeforeValues({
        changed: {
          lt_vehicle_location: {before: '{"lat":1}', after: '{"lat":2}'},
          lt_vessel_name: {before: 'Old', after: 'New'},
          lt_unit: {after: 'metric'},
          sh_api_tokens: {before: '[{"token":"ovik_x"}]', after: '[]'},
          sh_notify_endpoints: {},
        },
      }),
    ).toEqual({lt_vessel_name: 'Old'});
  });
});

describe('the history the cloud records', () => {
  it('marks tokens and destinations as changed without their values', async () => {
    const {updateVehicleConfig} = await import('../vessel/config_transaction');
    await updateVehicleConfig(
      VID,
      {sh_api_tokens: '[{"token":"ovik_secret"}]', sh_notify_endpoints: '[]', lt_unit: 'metric'},
      options(),
    );
    const entry = cloud.documents.peek('ann', `${PATH}/configHistory/3`);
    expect(entry?.changed).toEqual({
      sh_api_tokens: {},
      sh_notify_endpoints: {},
      lt_unit: {before: 'imperial', after: 'metric'},
    });
  });
});
