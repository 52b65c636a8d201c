// This member's hub key against the fake cloud's key calls: rotating it, and the sentences when
// there is no vessel or nobody signed in.

import {describe, expect, it} from 'vitest';
import {hubArea} from '../testing/fake_cloud/routes/hub';
import {cloud, layHubOnLan, opts, VID} from '../testing/hub_on_lan';
import {forgetHubKey, myHubKey, rotateMyHubKey, storedHubKeys} from './member_key';

layHubOnLan();

describe('keys', () => {
  it('rotating stores the new key and tells whether the hub already has it', async () => {
    expect(await rotateMyHubKey(opts)).toEqual({pushed: true});
    expect(localStorage.getItem(`lt_hub_key_${VID}`)).toBe(`hk_ann_${VID}_r1`);
    hubArea(cloud).pushed = false;
    expect(await rotateMyHubKey(opts)).toEqual({pushed: false});
  });

  it('says so when there is no vessel or no sign-in', async () => {
    await expect(myHubKey({...opts, vid: ''})).rejects.toThrow('No active vessel.');
    await expect(myHubKey({...opts, getIdToken: async () => null})).rejects.toThrow(
      'Sign in to manage this vessel’s hub.',
    );
  });
});

describe('where the key is kept', () => {
  it.each([
    ['the app keeps it on this device', false, () => localStorage, () => sessionStorage],
    ['a page the hub serves keeps it for the tab only', true, () => sessionStorage, () => localStorage],
  ])('%s, asks the cloud only when it has none or is told to', async (_, served, kept, other) => {
    window.__SW_HUB_SERVED__ = served;
    try {
      const asked = () => cloud.calls.filter((c) => c.path.split('?')[0] === '/api/hub/key').length;
      expect(await myHubKey(opts)).toBe(`hk_ann_${VID}`);
      expect(await myHubKey(opts)).toBe(`hk_ann_${VID}`);
      expect(asked()).toBe(1);
      await myHubKey(opts, true);
      expect(asked()).toBe(2);
      expect([kept().getItem(`lt_hub_key_${VID}`), other().getItem(`lt_hub_key_${VID}`)]).toEqual([
        `hk_ann_${VID}`,
        null,
      ]);
      expect(storedHubKeys()).toEqual([{vid: VID, key: `hk_ann_${VID}`}]);
      forgetHubKey(VID);
      expect(storedHubKeys()).toEqual([]);
    } finally {
      delete window.__SW_HUB_SERVED__;
    }
  });
});
