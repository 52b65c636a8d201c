// Reading an episode record defensively: its id rule, its states, and the lists it carries.

import {describe, expect, it} from 'vitest';

import {readEpisode} from './episode';

const ID = '0123456789abcdef';

describe('an episode record', () => {
  it.each([
    ['16 lower-case hexadecimal characters', ID, true],
    ['64 of them', 'a'.repeat(64), true],
    ['15 of them', ID.slice(1), false],
    ['65 of them', 'a'.repeat(65), false],
    ['capitals', '0123456789ABCDEF', false],
    ['other letters', '0123456789abcdeg', false],
    ['a number', 1234567890123456, false],
  ])('with an episode id of %s is %s', (_what, episodeId, valid) => {
    expect(readEpisode('flood-1', {episodeId}) !== null).toBe(valid);
  });

  it('reads missing texts as "", missing numbers as 0 and unknown states as active', () => {
    expect(readEpisode('flood-1', {episodeId: ID, state: 'escalated', startedAt: '12'})).toEqual({
      id: 'flood-1',
      vid: '',
      episodeId: ID,
      kind: '',
      category: '',
      state: 'active',
      startedAt: 0,
      headline: '',
      body: '',
      friendEscalation: '',
      escalatedAt: 0,
      ackByName: '',
      ackAt: 0,
      resolvedBy: '',
      resolvedByName: '',
      resolvedAt: 0,
      comments: [],
      dismissible: false,
      dismissedBy: [],
    });
    expect(readEpisode('x', null)).toBeNull();
  });

  it('keeps comments with a text and members who dismissed it', () => {
    const episode = readEpisode('flood-1', {
      episodeId: ID,
      state: 'acknowledged',
      dismissible: 'yes',
      dismissedBy: ['ann', '', 7, 'bob'],
      comments: [{by: 'ann', name: 'Ann', text: 'On my way', at: 5}, {by: 'bob', text: 3}, 'hi', {text: ''}],
    });
    expect(episode?.state).toBe('acknowledged');
    expect(episode?.dismissible).toBe(false);
    expect(episode?.dismissedBy).toEqual(['ann', 'bob']);
    expect(episode?.comments).toEqual([
      {by: 'ann', name: 'Ann', text: 'On my way', at: 5},
      {by: '', name: '', text: '', at: 0},
    ]);
  });
});
