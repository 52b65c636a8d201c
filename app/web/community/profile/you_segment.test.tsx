import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {describe, expect, it} from 'vitest';

import {cloud, inCommunityCloud, layCommunityCloud} from '../../testing/community_bed';
import {profilesState} from '../../testing/fake_cloud/routes/profiles';
import type {CommunityVessel} from '../frame/use_community_vessel';
import * as T from './texts';
import {YouSegment} from './YouSegment';

const vessel: CommunityVessel = {vid: 'v1', name: 'Tern', isDemo: false, uid: 'ann', can: () => true, isCoOwner: true};

layCommunityCloud();

const show = (v: CommunityVessel, displayName = '') =>
  render(inCommunityCloud(<YouSegment vessel={v} displayName={displayName} />, {feed: false}));

describe('the vessel’s community settings', () => {
  it('defaults the names, saves visibility at once and the profile on Save', async () => {
    const user = userEvent.setup();
    show(vessel, 'Ann Smith');
    const publicName = (await screen.findByRole('textbox', {name: /Vessel’s public name/})) as HTMLInputElement;
    expect(publicName.value).toBe('Tern');
    expect((screen.getByRole('textbox', {name: /Your name in messages/}) as HTMLInputElement).value).toBe('Ann Smith');
    await user.click(screen.getByRole('radio', {name: /^Public/}));
    await screen.findByText('Your vessel is public.');
    expect(profilesState(cloud).visibility.at(-1)).toEqual({
      vid: 'v1',
      discoverable: true,
      visibility: 'public',
      radiusMiles: 1,
    });
    await user.click(screen.getByRole('radio', {name: /^Nearby boats only/}));
    await user.selectOptions(await screen.findByRole('combobox', {name: /Visible within/}), '5');
    await screen.findByText('Visible to boats within 5 miles.');
    await user.type(screen.getByRole('textbox', {name: /Home port/}), 'Newport, RI');
    await user.click(screen.getAllByRole('button', {name: T.SAVE})[0]!);
    // Said once the profile is read again: no read of this test reaches the next one.
    await screen.findByText(T.SAVED);
    expect(profilesState(cloud).profiles.get('v1')).toMatchObject({publicName: 'Tern', homePort: 'Newport, RI'});
  });

  it('offers no settings until the profile is read, and reads it again on request', async () => {
    const user = userEvent.setup();
    cloud.failNext('GET /api/vessel/profile', {status: 503, body: {code: 'unavailable', error: 'Try later.'}});
    show(vessel);
    expect((await screen.findByRole('alert')).textContent).toBe('Try later.');
    expect(screen.queryByRole('button', {name: T.SAVE})).toBeNull();
    await user.click(screen.getByRole('button', {name: T.TRY_AGAIN}));
    expect(((await screen.findByRole('textbox', {name: /Vessel’s public name/})) as HTMLInputElement).value).toBe(
      'Tern',
    );
  });

  it('reads a vessel without a profile yet as the defaults', async () => {
    cloud.failNext('GET /api/vessel/profile', {status: 404, body: {code: 'not_found', error: 'No profile.'}});
    show(vessel);
    expect(((await screen.findByRole('textbox', {name: /Vessel’s public name/})) as HTMLInputElement).value).toBe(
      'Tern',
    );
  });

  it('shows the vessel’s pairing code with its QR picture and renews it', async () => {
    const user = userEvent.setup();
    show(vessel);
    await user.click(await screen.findByRole('button', {name: T.SHOW_MY_CODE}));
    await screen.findByText(T.CODE_READY);
    expect(screen.getByRole('img', {name: T.QR_LABEL_LINK})).toBeTruthy();
    const first = profilesState(cloud).codes[0]?.code;
    await user.click(screen.getByRole('button', {name: T.NEW_CODE}));
    await screen.findByText(T.NEW_CODE_DONE);
    expect(profilesState(cloud).codes.map((c) => c.code)).not.toContain(first);
  });

  it('keeps the demo vessel’s settings fixed', () => {
    show({...vessel, vid: 'demo-vehicle', isDemo: true});
    expect(screen.getByText(T.DEMO_TITLE)).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
  });
});
