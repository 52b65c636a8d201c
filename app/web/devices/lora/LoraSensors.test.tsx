// Adding and switching LoRa sensors against the fake cloud's station service: the DevEUI as
// typed, a short AppKey refused before any request, a cloud without the routes, a sensor that is
// not ours, too many tries, and an outlet command that did not confirm in time; a refusal said
// beside the field it is about, and gone once that field changes.

import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {lora} from '../../testing/fake_cloud/routes/lora';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {AddLoraSensorDialog} from './AddLoraSensorDialog';
import {LoraSensorsPanel} from './LoraSensorsPanel';
import {LORA_TEXTS as T} from './texts';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let options: {workerBase: string; getIdToken: () => Promise<string>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', owner: 'ann', allowedUsers: ['ann']});
  localStorage.setItem('lt_my_role', 'coowner');
  localStorage.setItem('lt_is_owner', '1');
  options = {workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const adds = () => cloud.calls.filter((c) => c.path === '/api/docks/lora/add');

describe('adding a LoRa sensor', () => {
  it('sends a DevEUI typed in lower case with dashes as 16 upper-case characters', async () => {
    const user = userEvent.setup();
    render(<AddLoraSensorDialog vid={VID} cloud={options} onClose={() => {}} />);
    await user.type(await screen.findByLabelText('DevEUI'), 'a8-40-41-00-01-81-f0-0d');
    await user.type(screen.getByLabelText(T.nameLabel), '  Bilge  ');
    await user.click(screen.getByRole('button', {name: T.add}));
    await screen.findByText(T.added);
    expect(adds().map((c) => c.body)).toEqual([{vid: VID, devEui: 'A84041000181F00D', name: 'Bilge'}]);
    expect(screen.getByText('Waiting for Bilge to join the network…')).toBeTruthy();
  });

  it('opens the keys form for a sensor that is not ours, and refuses a short AppKey before any request', async () => {
    const user = userEvent.setup();
    render(<AddLoraSensorDialog vid={VID} cloud={options} onClose={() => {}} />);
    await user.type(await screen.findByLabelText('DevEUI'), '0011223344556677');
    await user.click(screen.getByRole('button', {name: T.add}));
    expect((await screen.findByRole('alert')).textContent).toBe(T.notOurs);
    // The catalog's tracker is never offered; the DevEUI is carried over.
    const model = await screen.findByLabelText(T.modelLabel);
    expect([...(model as HTMLSelectElement).options].map((o) => o.textContent)).toEqual([
      'Choose a model',
      'Dragino LDS02 — Door sensor',
      'Milesight EM300-SLD — Leak sensor',
    ]);
    expect((screen.getByLabelText('DevEUI') as HTMLInputElement).value).toBe('0011223344556677');
    await user.selectOptions(model, 'dragino-lds02');
    await user.type(screen.getByLabelText('AppKey'), '0123456789ABCDEF0123456789ABCDE');
    await user.click(screen.getByRole('button', {name: T.add}));
    expect((await screen.findByRole('alert')).textContent).toBe(T.appKey);
    expect(adds()).toHaveLength(1);
    await user.type(screen.getByLabelText('AppKey'), 'F');
    await user.click(screen.getByRole('button', {name: T.add}));
    await screen.findByText(T.added);
    expect(adds()[1]?.body).toEqual({
      vid: VID,
      devEui: '0011223344556677',
      catalogId: 'dragino-lds02',
      appKey: '0123456789ABCDEF0123456789ABCDEF',
    });
  });

  it.each([
    ['a DevEUI too short', 'first', 'DevEUI', '12', T.devEui, T.nameLabel],
    ['an AppKey too short', 'keys', 'AppKey', '0123', T.appKey, T.nameLabel],
  ])(
    'says %s beside its field, before the next one, and drops it once the field changes',
    async (_, form, label, typed, said, next) => {
      const user = userEvent.setup();
      render(<AddLoraSensorDialog vid={VID} cloud={options} onClose={() => {}} />);
      if (form === 'keys') {
        await user.type(await screen.findByLabelText('DevEUI'), '0011223344556677');
        await user.click(screen.getByRole('button', {name: T.add}));
        await user.selectOptions(await screen.findByLabelText(T.modelLabel), 'dragino-lds02');
      }
      const field = await screen.findByLabelText(label);
      await user.clear(field);
      await user.type(field, typed);
      await user.click(screen.getByRole('button', {name: T.add}));
      const alert = await screen.findByText(said);
      const follows = (a: Node, b: Node) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
      expect(follows(field, alert)).toBe(true);
      expect(follows(alert, screen.getByLabelText(next))).toBe(true);
      expect(field.getAttribute('aria-invalid')).toBe('true');
      await user.type(field, '3');
      expect(screen.queryByText(said)).toBeNull();
      expect(field.getAttribute('aria-invalid')).toBeNull();
    },
  );

  it('shows the minutes to wait after too many tries', async () => {
    cloud.failNext('POST /api/docks/lora/add', {status: 429, body: {error: 'rate_limited', retryAfterSec: 61}});
    const user = userEvent.setup();
    render(<AddLoraSensorDialog vid={VID} cloud={options} onClose={() => {}} />);
    await user.type(await screen.findByLabelText('DevEUI'), 'A84041000181F00D');
    await user.click(screen.getByRole('button', {name: T.add}));
    expect((await screen.findByRole('alert')).textContent).toBe('Too many tries. Try again in 2 minutes.');
  });

  it('on a cloud without the LoRa routes: the update text and no form', async () => {
    lora(cloud).available = false;
    render(<AddLoraSensorDialog vid={VID} cloud={options} onClose={() => {}} />);
    await screen.findByText(T.notYet);
    expect(screen.queryByLabelText('DevEUI')).toBeNull();
  });
});

describe('the LoRa sensors panel', () => {
  it('reads an outlet command past its expiry as not confirmed, and offers both buttons', async () => {
    const now = Date.now();
    lora(cloud).vessels.set(
      VID,
      new Map([
        [
          'A84041000181F00D',
          {
            devEui: 'A84041000181F00D',
            name: 'Shore outlet',
            catalogId: 'saltwhistler',
            joined: true,
            relay: {
              on: null,
              command: {id: 'c1', want: 'on', state: 'sent', requestedAt: now - 7200000, expiresAt: now - 1},
            },
          },
        ],
      ]),
    );
    const user = userEvent.setup();
    render(<LoraSensorsPanel vid={VID} cloud={options} watchReading={() => () => {}} />);
    expect((await screen.findByRole('status')).textContent).toBe('The outlet didn’t confirm in time.');
    expect(screen.getByRole('button', {name: T.turnOn})).toBeTruthy();
    await user.click(screen.getByRole('button', {name: T.turnOff}));
    await waitFor(() =>
      expect(screen.getByRole('status').textContent).toBe(
        'Turning off. This is sent after the outlet’s next check-in.',
      ),
    );
    expect(screen.queryByRole('button', {name: T.turnOff})).toBeNull();
    expect(screen.getByRole('button', {name: T.turnOn})).toBeTruthy();
  });

  it('renames and removes a sensor, with the list read again', async () => {
    lora(cloud).vessels.set(
      VID,
      new Map([
        ['A84041000181F00D', {devEui: 'A84041000181F00D', name: 'Bilge', catalogId: 'milesight-em300', joined: false}],
      ]),
    );
    const user = userEvent.setup();
    render(<LoraSensorsPanel vid={VID} cloud={options} watchReading={() => () => {}} />);
    await user.click(await screen.findByRole('button', {name: T.rename}));
    await user.clear(screen.getByLabelText('Name'));
    await user.type(screen.getByLabelText('Name'), 'Forward bilge');
    await user.click(screen.getByRole('button', {name: T.save}));
    await screen.findByRole('heading', {name: 'Forward bilge'});
    expect(screen.getByText(T.floodNote)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: T.remove}));
    await user.click(screen.getByRole('button', {name: 'Remove Forward bilge'}));
    // The status line still says "Renamed." until the removal is answered.
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Removed Forward bilge.'));
    await screen.findByText(T.none);
  });
});
