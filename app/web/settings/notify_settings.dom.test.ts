// The active vessel's destination list as the Notifications tab holds it: the member's own
// app-notification entry, made once the member is known, with categories by their role.

import {renderHook} from '@testing-library/react';
import {describe, expect, it} from 'vitest';

import {storedEndpoints as stored, vesselAs} from '../testing/notifications_tab';
import {ALL_CATEGORY_KEYS} from '../vessel/alert_categories';
import {useNotifyEndpoints} from './notify_settings';

describe('the destination list', () => {
  it.each([
    ['a member who is neither owner nor co-owner', 'no categories', 'control', []],
    ['a co-owner', 'every category', 'coowner', ALL_CATEGORY_KEYS],
  ] as const)('gives %s an app-notification entry with %s', (_who, _what, role, categories) => {
    vesselAs(role);
    renderHook(() => useNotifyEndpoints('me'));
    expect(stored()).toEqual([expect.objectContaining({id: 'push:me', categories})]);
  });
});
