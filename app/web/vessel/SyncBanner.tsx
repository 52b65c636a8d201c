// The red banner at the top of the page: a conflict the vessel sync resolved for the cloud, or a
// background cloud write that failed ("cloud_sync_error"), with "Dismiss".

import './sync_banner.css';

import {useWindowEvent} from '../base/use_window_event';
import {dismissSyncNotice, showSyncNotice, useSyncNotice} from './sync_notice';
import {DISMISS} from './texts';

export function SyncBanner() {
  const notice = useSyncNotice();
  useWindowEvent('cloud_sync_error', (detail) => {
    if (typeof detail === 'string') showSyncNotice(detail);
  });
  if (notice === null) return null;
  return (
    <div className="fixed-top-banner sync-banner" role="alert">
      <span>{`⚠️ ${notice}`}</span>
      <button type="button" className="btn-secondary" onClick={dismissSyncNotice}>
        {DISMISS}
      </button>
    </div>
  );
}
