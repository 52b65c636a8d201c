// Moving the member's alert destinations to the chosen messaging channel (SMS or WhatsApp) on every
// vessel: when the person changes the choice, and once per signed-in account after the account
// document and the vessel list have loaded, which finishes a move an earlier run left undone.

import {messageOf} from '../base/errors';
import {emitSettingsUpdated} from '../base/events';
import {localStore} from '../base/storage';
import {readAccountDocument} from '../cloud/account_document';
import type {CloudCallOptions} from '../cloud/cloud_write';
import {onFeedSnapshot} from '../cloud/listeners';
import {updateVehicleConfig} from '../vessel/config_transaction';
import {isDemoEmail} from '../vessel/demo';
import {isDemoVessel} from '../vessel/vessel_keys';
import {watchVesselList} from '../vessel/vessel_list';
import {type MessagingTransport, moveOnText} from './account_lists';

/**
 * Moves the member's message destinations to the chosen channel: on the active vessel's local
 * list first, then on every cloud vessel whose list changes under the move.
 */
export async function moveMessagingChannel({
  uid,
  transport,
  verified,
  cloudVehicles,
  cloud,
}: {
  uid: string | null;
  transport: MessagingTransport;
  verified: boolean;
  cloudVehicles: readonly string[];
  cloud?: CloudCallOptions;
}): Promise<{moved: string[]; failed: {vid: string; error: string}[]}> {
  const result = {moved: [] as string[], failed: [] as {vid: string; error: string}[]};
  if (!uid) return result;
  const local = moveOnText(localStore.text('sh_notify_endpoints') ?? '', uid, transport, verified);
  if (local !== null) {
    localStore.setText('sh_notify_endpoints', local);
    emitSettingsUpdated();
  }
  for (const vid of cloudVehicles) {
    if (isDemoVessel(vid)) continue;
    try {
      let changed = false;
      await updateVehicleConfig(
        vid,
        (fresh) => {
          const moved = moveOnText(String(fresh.sh_notify_endpoints ?? ''), uid, transport, verified);
          changed = moved !== null;
          return moved === null ? {} : {sh_notify_endpoints: moved};
        },
        cloud,
      );
      if (changed) result.moved.push(vid);
    } catch (reason) {
      result.failed.push({vid, error: messageOf(reason)});
    }
  }
  return result;
}

/** The accounts whose move already ran in this session of the app. */
const movedFor = new Set<string>();

export interface MessagingMoveOptions {
  cloud?: CloudCallOptions;
  /** Where failures are told; the console by default. */
  log?: (message: string, vid: string, error: string) => void;
  /** Told how it ended: the move's result, or why it did not run; for tests. */
  done?: (outcome: MessagingMoveOutcome) => void;
}

export type MessagingMoveOutcome =
  | {ran: Awaited<ReturnType<typeof moveMessagingChannel>>}
  | {skipped: 'moved before' | 'no channel chosen' | 'demo account'};

/**
 * The once-per-account move: waits for the account document and the vessel list, then moves the
 * member's destinations to the saved channel with the saved number's confirmation. An account that
 * never chose a channel, and the shared demo account, are left alone. Answers the stop function.
 */
export function startMessagingMove(uid: string, options: MessagingMoveOptions = {}): () => void {
  if (movedFor.has(uid)) {
    options.done?.({skipped: 'moved before'});
    return () => {};
  }
  const log = options.log ?? ((message: string, vid: string, error: string) => console.warn(message, vid, error));
  let account: ReturnType<typeof readAccountDocument> | null = null;
  let vessels: string[] | null = null;
  let stopped = false;
  const stops: (() => void)[] = [];
  const stop = () => {
    stopped = true;
    for (const s of stops.splice(0)) s();
  };
  const ready = () => {
    if (stopped || account === null || vessels === null || movedFor.has(uid)) return;
    movedFor.add(uid);
    const {contact, email} = account;
    const cloudVehicles = vessels;
    stop();
    if (!contact?.messaging) return options.done?.({skipped: 'no channel chosen'});
    if (isDemoEmail(email)) return options.done?.({skipped: 'demo account'});
    void moveMessagingChannel({
      uid,
      transport: contact.messaging,
      verified: contact.verified.mobile === true,
      cloudVehicles,
      ...(options.cloud ? {cloud: options.cloud} : {}),
    }).then((result) => {
      for (const failure of result.failed) {
        log('[transport cleanup] could not move the messaging entry on', failure.vid, failure.error);
      }
      options.done?.({ran: result});
    });
  };
  stops.push(
    onFeedSnapshot(`users/${uid}`, (snapshot) => {
      account = readAccountDocument(snapshot.data() ?? {});
      ready();
    }),
  );
  stops.push(
    watchVesselList(uid, (list) => {
      if (list.status !== 'loaded') return;
      vessels = list.vessels.map((d) => d.id);
      ready();
    }),
  );
  // Both may have answered at once, before their stop functions were kept.
  if (stopped) stop();
  return stop;
}

/**
 * Forgets which accounts already moved, so each test starts without them.
 * @internal
 */
export function resetMessagingMoves(): void {
  movedFor.clear();
}
