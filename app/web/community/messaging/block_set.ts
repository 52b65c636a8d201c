// The one set of blocks every view applies: the account's blocks (people by uid, vessels by vid)
// and the selected vessel's messaging blocks. Loaded once and shared; a view that opens refreshes
// it when older than 60 s; every block or unblock refreshes it; a refresh in flight is shared.

import {useEffect, useSyncExternalStore} from 'react';

import {cloudRead} from '../../cloud/cloud_read';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {listAccountBlocks} from './messaging_api';
import {type BlockSet, NO_BLOCKS} from './messaging_model';

export const BLOCKS_FRESH_MS = 60_000;

interface Held {
  vid: string;
  set: BlockSet;
  at: number;
}

let held: Held | null = null;
let inFlight: Promise<BlockSet> | null = null;
const listeners = new Set<() => void>();

async function read(vid: string, options: CloudCallOptions): Promise<BlockSet> {
  const [account, vessel] = await Promise.all([
    listAccountBlocks(options).catch(() => []),
    vid === ''
      ? Promise.resolve([])
      : cloudRead
          .getDocs({collection: `vehicles/${vid}/messagingBlocks`}, options)
          .then((s) => s.docs.map((d) => d.id))
          .catch(() => [] as string[]),
  ]);
  return {
    uids: new Set(account.filter((b) => b.kind === 'person' && b.uid).map((b) => b.uid)),
    vids: new Set([...account.filter((b) => b.kind === 'vessel' && b.vid).map((b) => b.vid), ...vessel]),
  };
}

/** Reads the set again (or joins the read in flight). */
export function refreshBlocks(vid: string, options: CloudCallOptions = {}, now = Date.now()): Promise<BlockSet> {
  if (inFlight) return inFlight;
  inFlight = read(vid, options).then((set) => {
    held = {vid, set, at: now};
    inFlight = null;
    for (const listener of [...listeners]) listener();
    return set;
  });
  return inFlight;
}

/** Refreshes when the held set is for another vessel or older than 60 s. */
export function refreshBlocksIfStale(vid: string, options: CloudCallOptions = {}, now = Date.now()): void {
  if (!held || held.vid !== vid || now - held.at > BLOCKS_FRESH_MS) void refreshBlocks(vid, options, now);
}

export const currentBlocks = (): BlockSet => held?.set ?? NO_BLOCKS;

/**
 * Forgets the set, so each test loads its own (signing out reloads the page, which does it).
 * @internal
 */
export function forgetBlocks(): void {
  held = null;
  inFlight = null;
}

export function useBlocks(vid: string, options: CloudCallOptions): BlockSet {
  useEffect(() => refreshBlocksIfStale(vid, options), [vid, options]);
  return useSyncExternalStore((changed) => {
    listeners.add(changed);
    return () => listeners.delete(changed);
  }, currentBlocks);
}
