// The support desk's tests' bed for one test file: the fake cloud, laid anew before each test, and
// the Help & Support screen mounted for ann. The cloud binding is live: each test sees its own.

import {render} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterAll, beforeAll, beforeEach} from 'vitest';

import {HelpScreen} from '../account/support/HelpScreen';
import {forgetUnattachedReports} from '../account/support/unattached_reports';
import {ACCOUNTS} from './fake_cloud/accounts';
import {FakeCloud} from './fake_cloud/server';

export let cloud: FakeCloud;

export function laySupportCloud(): void {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(() => {
    cloud.reset();
    forgetUnattachedReports();
  });
}

/** The cloud options of ann's calls. */
export const annOptions = () => ({workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken});

/** A ticket of ann's, with its messages in the order given, a minute apart. */
export function seedTicket(id: string, ticket: Record<string, unknown>, messages: Record<string, unknown>[] = []) {
  cloud.documents.seed(`tickets/${id}`, {reporterUid: 'ann', createdAt: 1, ...ticket}, ['ann']);
  for (const [i, message] of messages.entries()) {
    cloud.documents.seed(
      `tickets/${id}/messages/m${i + 1}`,
      {authorUid: 'ann', authorRole: 'customer', createdAt: (i + 1) * 60000, ...message},
      ['ann'],
    );
  }
}

export function mountHelpScreen(uid: string | null = 'ann') {
  render(<HelpScreen uid={uid} cloud={annOptions()} />);
  return {user: userEvent.setup()};
}
