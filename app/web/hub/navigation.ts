// Leaving a hub screen for another view: the Hub Service page, or the vessel's settings with the
// hub's device row to open (which the devices tab reads and clears).

import {emitWindowEvent} from '../base/events';
import {localStore} from '../base/storage';

export const PENDING_DEVICE_KEY = 'sw.pending_open_device';

export function openHubServicePage(): void {
  emitWindowEvent('navigate_view', 'hub');
}

export function openHubConfiguration(hubId: string): void {
  localStore.setText(PENDING_DEVICE_KEY, hubId);
  emitWindowEvent('navigate_view', 'settings');
}
