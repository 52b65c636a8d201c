import {describe, expect, it} from 'vitest';

import {formatSocialRoute, parseSocialRoute, rewriteMarinaLink, socialRouteOf} from './social_route';

describe('the community route', () => {
  it.each([
    ['chats/abc', {segment: 'chats', page: 'thread', threadId: 'abc'}],
    ['chats/new-dm', {segment: 'chats', page: 'new-dm'}],
    ['chats', {segment: 'chats', page: 'list'}],
    ['port/marina/m_a1', {segment: 'port', page: 'place', kind: 'marina', id: 'm_a1', section: 'board'}],
    ['port/dock/d.1:x-y/roster', {segment: 'port', page: 'place', kind: 'dock', id: 'd.1:x-y', section: 'roster'}],
    ['port/requests/m_a/r1', {segment: 'port', page: 'request', marinaId: 'm_a', requestId: 'r1'}],
    ['port/services/m_a', {segment: 'port', page: 'services', marinaId: 'm_a'}],
    ['port/stays', {segment: 'port', page: 'stays'}],
    ['people', {segment: 'people'}],
    ['you', {segment: 'you'}],
  ])('%s opens its page and reads back the same', (text, route) => {
    expect(parseSocialRoute(text)).toEqual(route);
    const again = formatSocialRoute(route as never);
    expect(parseSocialRoute(again)).toEqual(route);
  });

  it.each([
    'port/marina/x/deck',
    'chats/a b',
    'chats/abc/extra',
    'people/1',
    'port/requests/m_a',
    'port/marina/',
    'map/',
    '',
    'friends',
  ])('%j is invalid and shows Home Port', (text) => {
    expect(parseSocialRoute(text)).toBeNull();
    expect(socialRouteOf(text)).toEqual({segment: 'port', page: 'home'});
  });

  it('rewrites a marina link into the marina board, keeping other parameters', () => {
    expect(rewriteMarinaLink('?marina=m_harbor_1&x=1')).toBe(
      '?x=1&view=friends&social=port%2Fmarina%2Fm_harbor_1%2Fboard',
    );
    expect(rewriteMarinaLink('?marina=m_harbor&social=chats')).toBeNull();
    expect(rewriteMarinaLink('?marina=harbor')).toBeNull();
    expect(rewriteMarinaLink(`?marina=m_${'a'.repeat(41)}`)).toBeNull();
    expect(rewriteMarinaLink('?marina=m_Upper')).toBeNull();
  });
});
