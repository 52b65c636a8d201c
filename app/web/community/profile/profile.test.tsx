import {render, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it} from 'vitest';

import {localStore, sessionStore} from '../../base/storage';
import {cloud, inCommunityCloud, layCommunityCloud} from '../../testing/community_bed';
import {profilesState, seedPairingCode} from '../../testing/fake_cloud/routes/profiles';
import {ACTIVE_VEHICLE_KEY, VEHICLES_KEY} from '../../vessel/vessel_keys';
import {statusPagePublishesKey} from '../friends/location_share';
import {COULD_NOT_PROCESS, prepareImage, STILL_TOO_LARGE, scaledSize} from './image_prep';
import {PairingDialog} from './PairingDialog';
import {statusPageViewTicket} from './profile_api';
import {StatusPageCard} from './StatusPageCard';
import {PENDING_PAIR_KEY, PENDING_STATION_KEY, PENDING_STATUSPAGE_KEY, takeStartLinks} from './start_links';
import * as T from './texts';

const TOKEN = 'AbCdEfGhIjKlMnOpQrStUv';

layCommunityCloud({
  lay: () => {
    cloud.documents.seed('vehicles/v2', {name: 'Heron', allowedUsers: ['ann']}, ['ann']);
    window.history.replaceState(null, '', '/');
  },
});

const withCloud = (node: React.ReactNode) => inCommunityCloud(node, {feed: false});

function vessels(selected: string, list: [string, string][]) {
  localStore.setJson(
    VEHICLES_KEY,
    Object.fromEntries(list.map(([id, name]) => [id, {id, config: {lt_vessel_name: name}}])),
  );
  localStore.setText(ACTIVE_VEHICLE_KEY, selected);
}

describe('start-up links', () => {
  it('holds a valid pairing token, status-page token and station, keeping the other parameters', () => {
    const station = `st_${'A'.repeat(20)}`;
    window.history.replaceState(
      null,
      '',
      `/?view=trips&pair=${TOKEN}&statuspage=${'a'.repeat(32)}&station=${station}#x`,
    );
    expect(takeStartLinks()).toBe(true);
    expect(window.location.search).toBe('?view=trips');
    expect(window.location.hash).toBe('#x');
    expect(sessionStore.text(PENDING_PAIR_KEY)).toBe(TOKEN);
    expect(sessionStore.text(PENDING_STATUSPAGE_KEY)).toBe('a'.repeat(32));
    expect(sessionStore.text(PENDING_STATION_KEY)).toBe(station);
  });

  it('leaves an invalid pairing token alone and drops an invalid status-page token', () => {
    window.history.replaceState(null, '', '/?pair=short&statuspage=NOPE');
    takeStartLinks();
    expect(window.location.search).toBe('?pair=short');
    expect(sessionStore.text(PENDING_PAIR_KEY)).toBeNull();
    expect(sessionStore.text(PENDING_STATUSPAGE_KEY)).toBeNull();
  });

  it('rewrites a marina link into the community view', () => {
    window.history.replaceState(null, '', '/?marina=m_bay');
    takeStartLinks();
    const params = new URLSearchParams(window.location.search);
    expect([params.get('view'), params.get('social'), params.get('marina')]).toEqual([
      'friends',
      'port/marina/m_bay/board',
      null,
    ]);
  });
});

describe('the pairing dialog', () => {
  it('holds the token while signed out, and resolves it once signed in without a click', async () => {
    vessels('v1', [['v1', 'Tern']]);
    const token = seedPairingCode(cloud, {uid: 'bob'});
    sessionStore.setText(PENDING_PAIR_KEY, token);
    const view = render(withCloud(<PairingDialog uid={null} />));
    expect(screen.getByText(T.SIGN_IN_AND_WE_PICK_UP)).toBeTruthy();
    expect(cloud.calls).toEqual([]);
    view.rerender(withCloud(<PairingDialog uid="ann" />));
    await screen.findByText(T.belongsTo('person'));
    expect(screen.getByText(T.fromVessel('Tern'))).toBeTruthy();
    await userEvent.setup().click(screen.getByRole('button', {name: T.SEND_FRIEND_REQUEST}));
    await screen.findByText(T.REQUEST_SENT_LONG);
    expect(profilesState(cloud).paired).toMatchObject([{fromVid: 'v1', to: {uid: 'bob'}}]);
    await userEvent.setup().click(screen.getByRole('button', {name: T.DONE}));
    expect(sessionStore.text(PENDING_PAIR_KEY)).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('says a link is the user’s own and sends nothing', async () => {
    vessels('v1', [['v1', 'Tern']]);
    sessionStore.setText(PENDING_PAIR_KEY, seedPairingCode(cloud, {vid: 'v2'}));
    render(withCloud(<PairingDialog uid="ann" />));
    await screen.findByText(T.YOUR_OWN_CODE);
    expect(screen.queryByRole('button', {name: T.SEND_FRIEND_REQUEST})).toBeNull();
    expect(profilesState(cloud).paired).toEqual([]);
  });

  it('offers every vessel to send from, the selected one first', async () => {
    vessels('v2', [
      ['v1', 'Tern'],
      ['v2', ''],
    ]);
    sessionStore.setText(PENDING_PAIR_KEY, seedPairingCode(cloud, {vid: 'v9'}));
    cloud.documents.seed('vehicles/v9', {allowedUsers: ['bob']}, ['bob']);
    const user = userEvent.setup();
    render(withCloud(<PairingDialog uid="ann" />));
    const from = (await screen.findByRole('combobox', {name: T.SEND_FROM})) as HTMLSelectElement;
    expect([...from.options].map((o) => o.textContent)).toEqual([T.MY_VESSEL, 'Tern']);
    await user.selectOptions(from, 'Tern');
    await user.click(screen.getByRole('button', {name: T.SEND_FRIEND_REQUEST}));
    await screen.findByText(T.REQUEST_SENT_LONG);
    expect(profilesState(cloud).paired[0]?.fromVid).toBe('v1');
  });

  it('shows the service’s refusal of a dead link, and asks for a vessel first', async () => {
    sessionStore.setText(PENDING_PAIR_KEY, TOKEN);
    vessels('', []);
    const view = render(withCloud(<PairingDialog uid="ann" />));
    expect(screen.getByText(T.ADD_YOUR_VESSEL_FIRST)).toBeTruthy();
    view.unmount();
    vessels('v1', [['v1', 'Tern']]);
    render(withCloud(<PairingDialog uid="ann" />));
    await screen.findByText(T.LINK_NOT_VALID);
  });
});

describe('the status page', () => {
  beforeEach(() => localStore.remove(statusPagePublishesKey('v1')));

  it('ticking a friend’s position sets the device flag; unticking it clears it', async () => {
    const user = userEvent.setup();
    render(withCloud(<StatusPageCard vid="v1" canEdit />));
    const box = await screen.findByRole('checkbox', {name: 'Position: Friends'});
    expect(screen.getByText(T.TICK_TO_CREATE)).toBeTruthy();
    expect((screen.getByRole('button', {name: T.SAVE}) as HTMLButtonElement).disabled).toBe(true);
    await user.click(box);
    await user.click(screen.getByRole('button', {name: T.SAVE}));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(T.SAVED));
    expect(localStore.text(statusPagePublishesKey('v1'))).toBe('1');
    expect(screen.getByText(/^https:\/\/status\.example\.test\/s\//)).toBeTruthy();
    await user.click(screen.getByRole('checkbox', {name: 'Position: Friends'}));
    await user.click(screen.getByRole('checkbox', {name: 'Vessel name: Public'}));
    await user.click(screen.getByRole('button', {name: T.SAVE}));
    await waitFor(() => expect(localStore.text(statusPagePublishesKey('v1'))).toBeNull());
  });

  it('a member who is not an owner sees the grid disabled with the note', async () => {
    render(withCloud(<StatusPageCard vid="v1" canEdit={false} />));
    const box = (await screen.findByRole('checkbox', {name: 'Last seen: Home marina'})) as HTMLInputElement;
    expect(box.disabled).toBe(true);
    expect(screen.getByText(T.OWNER_ONLY)).toBeTruthy();
    expect(screen.queryByRole('button', {name: T.SAVE})).toBeNull();
  });

  it('refuses a view ticket that leads off the status-page host', async () => {
    const options = {workerBase: cloud.origin};
    const token = 'b'.repeat(32);
    profilesState(cloud).statusPages.set('v1', {token, audiences: {}});
    const ticket = await statusPageViewTicket(token, {...options, statusPageUrl: 'https://status.example.test'});
    expect(ticket.url).toBe(`https://status.example.test/s/${token}?t=1`);
    for (const host of ['https://elsewhere.example', 'http://status.example.test']) {
      profilesState(cloud).ticketHost = host;
      await expect(
        statusPageViewTicket(token, {...options, statusPageUrl: 'https://status.example.test'}),
      ).rejects.toThrow('unexpected response');
    }
  });
});

describe('photos', () => {
  it.each([
    [4000, 3000, 1200, 900],
    [3000, 4000, 900, 1200],
    [800, 600, 800, 600],
  ])('%d × %d is sent as %d × %d', (w, h, ew, eh) => {
    expect(scaledSize(w, h)).toEqual({width: ew, height: eh});
  });

  it('refuses what is still over 2 MiB, and what cannot be decoded', async () => {
    const tools = (bytes: number) => ({
      decode: async () => ({width: 4000, height: 3000, source: {} as CanvasImageSource}),
      encode: async () => new Blob([new Uint8Array(bytes)], {type: 'image/jpeg'}),
    });
    expect((await prepareImage(new Blob(['x']), tools(2_097_152))).size).toBe(2_097_152);
    await expect(prepareImage(new Blob(['x']), tools(2_097_153))).rejects.toThrow(STILL_TOO_LARGE);
    await expect(
      prepareImage(new Blob(['x']), {...tools(1), decode: () => Promise.reject(new Error('bad'))}),
    ).rejects.toThrow(COULD_NOT_PROCESS);
  });
});
