// What a member's role keeps them from doing, in words: the phrase of each capability, and the one
// sentence a screen shows where it offers a control to some roles only, or where the cloud refused
// a member. The sentence names the role, so a member is never left guessing why.

import {type Capability, can, ROLE_LABELS, type Standing} from './roles';
import {DEMO_READ_ONLY} from './texts';
import {isDemoVessel} from './vessel_keys';

/** What each capability lets a member do, as the explanations name it. */
export const CAPABILITY_PHRASES: Partial<Record<Capability, string>> = {
  transfer_ownership: 'transfer the vessel',
  manage_members: 'invite or remove people',
  add_friend: 'add friends',
  add_device: 'add devices',
  remove_device: 'remove devices',
  view_secrets: 'see passwords',
  change_router_lan: 'change the router’s network',
  change_wifi_ssid: 'rename the Wi-Fi',
  change_settings: 'change settings',
  control_devices: 'operate valves or relays',
};

/** The role as the crew list names it; "no role" when the member has none. */
export const roleName = (standing: Standing): string =>
  standing.role === null ? 'no role' : ROLE_LABELS[standing.role];

/** "You're “Monitor only” on this vessel, so you can't {what}." */
export const roleCannot = (standing: Standing, what: string): string =>
  `You're “${roleName(standing)}” on this vessel, so you can't ${what}.`;

/** The same sentence for a capability, in its phrase. */
export const roleLacks = (standing: Standing, capability: Capability): string =>
  roleCannot(standing, CAPABILITY_PHRASES[capability] ?? capability.replaceAll('_', ' '));

/**
 * Why this member may not add a device to the vessel, or null when they may: the shared demo
 * vessel is nobody's to change, whatever the role on it.
 */
export function addDeviceRefusal(vid: string, standing: Standing): string | null {
  if (isDemoVessel(vid)) return DEMO_READ_ONLY;
  return can(standing, 'add_device') ? null : roleLacks(standing, 'add_device');
}
