// The watch leases' asks: each settled once, by its acknowledgement, a newer ask, the deadline or
// the connection's end, and never twice.

import {expect, it} from 'vitest';

import {ManualClock} from '../../testing/manual_clock';
import {FeedLeases, LEASE_DEADLINE_MS} from './feed_leases';

it('settles each ask once: acknowledged, superseded, timed out or closed', async () => {
  const clock = new ManualClock();
  const leases = new FeedLeases(clock);
  const sent: string[] = [];
  const ask = (vid: string) => leases.ask(vid, () => sent.push(vid));

  const first = ask('v1');
  const second = ask('v1');
  const other = ask('v2');
  const third = ask('v3');
  expect(sent).toEqual(['v1', 'v1', 'v2', 'v3']);
  expect(await first).toEqual({ok: false, error: 'superseded'});

  leases.acknowledged({t: 'lease_ack', vid: 'v1', ok: true, leaseUntil: 123});
  expect(await second).toEqual({ok: true, leaseUntil: 123});
  // A second acknowledgement, or one for a vessel nobody asked for, settles nothing.
  leases.acknowledged({t: 'lease_ack', vid: 'v1', ok: false, error: 'late'});
  leases.acknowledged({t: 'lease_ack', vid: 'v9', ok: true});

  clock.advance(LEASE_DEADLINE_MS - 1);
  leases.acknowledged({t: 'lease_ack', vid: 'v3', ok: false, disabled: true});
  clock.advance(1);
  expect(await other).toEqual({ok: false, error: 'timeout'});
  expect(await third).toEqual({ok: false, disabled: true});

  const cut = ask('v1');
  leases.answerAll('closed');
  expect(await cut).toEqual({ok: false, error: 'closed'});
});
