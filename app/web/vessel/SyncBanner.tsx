// The strip at the top of the page: a conflict the vessel sync resolved for the cloud, or a
// background cloud write that failed ("cloud_sync_error"), with "Dismiss"; and, while the feed
// cannot reach the cloud, a line that says so with how many of the vessel's changes wait here.

import './sync_banner.css';

import {useState} from 'react';

import {useWindowEvent} from '../base/use_window_event';
import {useFeed} from '../cloud/feed/FeedProvider';
import {cloudSession} from '../cloud/session';
import {localChanges} from './push';
import {dismissSyncNotice, showSyncNotice, useSyncNotice} from './sync_notice';
import {cloudUnreachable, DISMISS} from './texts';
import {useCloudLost} from './use_cloud_lost';

function Unreachable() {
  const [, reread] = useState(0);
  useWindowEvent('settings_updated', () => reread((n) => n + 1));
  const waiting = localChanges(cloudSession().uid()).length;
  return (
    <div className="sync-banner sync-banner-unreachable" role="status">
      <span>{`☁️ ${cloudUnreachable(waiting)}`}</span>
    </div>
  );
}

export function SyncBanner() {
  const notice = useSyncNotice();
  const lost = useCloudLost(useFeed().status);
  useWindowEvent('cloud_sync_error', (detail) => {
    if (typeof detail === 'string') showSyncNotice(detail, 'failure');
  });
  if (notice === null && !lost) return null;
  return (
    <div className="sync-banners">
      {lost && <Unreachable />}
      {notice !== null && (
        <div className="sync-banner" role="alert">
          <span>{`⚠️ ${notice}`}</span>
          <button type="button" className="btn-secondary" onClick={dismissSyncNotice}>
            {DISMISS}
          </button>
        </div>
      )}
    </div>
  );
}
